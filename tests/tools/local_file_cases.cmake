# The local side of the file commands (included from CMakeLists.txt): "-" is
# standard input or output, a folder as the target of get receives the file under
# its own name, and what is not a regular file, or more than a device can hold, is
# refused with the system's reason before anything reaches the device.
vesk_tool_case(local_files_of_put_and_get BUS file_system.json DATA greeting.txt beyond-any-device.bin
  STEP format ARGS format --family 0C EXIT 0
  STEP from_standard_input ARGS put - /G.1 --family 0C EXIT 0 INPUT_FROM greeting.txt
    STDOUT "wrote 21 bytes to /G.1"
  STEP to_standard_output ARGS get /G.1 - --family 0C EXIT 0
    STDOUT "^greetings from a file$"
  STEP standard_output_and_json ARGS get /G.1 - --family 0C --json EXIT 2
    STDERR "--json and - \\(standard output\\) cannot be used together"
  STEP into_a_folder ARGS get /G.1 . --family 0C EXIT 0
    STDOUT "copied 21 bytes from /G.1 to \\.[/\\\\]G\\.1"
  STEP back_from_the_folder ARGS put G.1 /COPY.1 --family 0C EXIT 0
    STDOUT "wrote 21 bytes to /COPY.1"
  STEP missing ARGS put nosuch.txt /N.1 --family 0C EXIT 1
    STDERR "^vesk: cannot read nosuch.txt: No such file or directory"
  STEP folder ARGS put . /N.1 --family 0C EXIT 1
    STDERR "^vesk: cannot read \\.: it is a directory"
    NOT_STDERR "basic_filebuf"
  STEP beyond_any_device ARGS put beyond-any-device.bin /N.1 --family 0C EXIT 1
    STDERR "^vesk: beyond-any-device.bin: too large for the device"
  STEP append_beyond ARGS append /L.100 beyond-any-device.bin --family 0B EXIT 1
    STDERR "^vesk: beyond-any-device.bin: too large for the device"
  STEP nothing_added ARGS ls --family 0C EXIT 0
    STDOUT "2 entries in /"
    NOT_STDOUT "N\\.1")

if(NOT CMAKE_CROSSCOMPILING)
  # Endless input: the tool reads one byte more than a device holds, and stops.
  vesk_tool_case(endless_local_input BUS file_system.json
    STEP device_file ARGS put /dev/zero /Z.1 --family 0C EXIT 1
      STDERR "^vesk: cannot read /dev/zero: it is a device, not a regular file"
    STEP standard_input ARGS put - /Z.1 --family 0C EXIT 1 INPUT_FROM /dev/zero
      STDERR "^vesk: standard input: too large for the device"
    STEP append_device_file ARGS append /Z.100 /dev/zero --family 0B EXIT 1
      STDERR "^vesk: cannot read /dev/zero: it is a device, not a regular file"
    STEP append_standard_input ARGS append /Z.100 - --family 0B EXIT 1 INPUT_FROM /dev/zero
      STDERR "^vesk: standard input: too large for the device")
  set_tests_properties(tools_endless_local_input PROPERTIES TIMEOUT 30)

  # A FIFO with no writer (put) or no reader (get) as the local file: refused at once.
  add_test(NAME tools_local_fifo_refused_at_once
    COMMAND ${CMAKE_COMMAND} -DVESK=$<TARGET_FILE:vesk> -DWORK_DIR=${VESK_TOOL_WORK}/local_fifo
      -DBUS_TEMPLATE=${VESK_TOOL_BUSES}/file_system.json -DTABLE=${CMAKE_CURRENT_SOURCE_DIR}/local_fifo_table.cmake
      -P ${CMAKE_CURRENT_SOURCE_DIR}/run_fifo_cases.cmake)
  set_tests_properties(tools_local_fifo_refused_at_once PROPERTIES
    ENVIRONMENT "VESK32_REGISTRY=${VESK_TOOL_WORK}/settings.reg;VSIM32_STATE_DIR=${VESK_TOOL_WORK}/local_fifo/state")
endif()

if(NOT CMAKE_CROSSCOMPILING)
  # Whole trees both ways, on NVRAM and EPROM, and the trees that cannot go.
  add_test(NAME tools_tree_copy_both_ways
    COMMAND ${CMAKE_COMMAND} -DVESK=$<TARGET_FILE:vesk> -DWORK_DIR=${VESK_TOOL_WORK}/tree_copy
      -DBUSES=${VESK_TOOL_BUSES} -P ${CMAKE_CURRENT_SOURCE_DIR}/run_tree_copy.cmake)
  set_tests_properties(tools_tree_copy_both_ways PROPERTIES
    ENVIRONMENT "VESK32_REGISTRY=${VESK_TOOL_WORK}/settings.reg;VSIM32_STATE_DIR=${VESK_TOOL_WORK}/tree_copy/state")
endif()

# The map's picture: "-" is standard output; a file that cannot be written says why.
vesk_tool_case(map_picture_to_a_local_file BUS file_system.json
  STEP format ARGS format --family 0C EXIT 0
  STEP standard_output ARGS map --svg - --family 0C EXIT 0 STDOUT "^<svg " NOT_STDOUT "R root  B bitmap"
  STEP with_json ARGS map --svg - --json --family 0C EXIT 2 STDERR "cannot be used together"
  STEP no_folder ARGS map --svg no/such/folder/map.svg --family 0C EXIT 1
    STDERR "no/such/folder/map.svg cannot be written: .*(No such file or directory|Path not found)"
  STEP file ARGS map --svg map.svg --family 0C EXIT 0 STDOUT "wrote map.svg")

if(NOT CMAKE_CROSSCOMPILING)
  # A character outside ASCII is named whole (UTF-8; Windows hands the tool its
  # arguments in the ANSI code page, one byte a character).
  vesk_tool_case(non_ascii_name_named_whole BUS file_system.json
    STEP name ARGS cat /Ä.1 --family 04 EXIT 2 STDERR "'Ä' is not allowed in a name")
endif()
