# vesk with broken or hostile files: each case must end with a message that names
# the file and what is wrong, a non-zero exit, and no listing of a bus it did not
# mean (included from CMakeLists.txt).
set(VESK_TOOL_SETTINGS ${CMAKE_CURRENT_SOURCE_DIR}/settings)

vesk_tool_case(simulator_reason_missing_bus_file BUS empty.json ENV "VSIM32_BUS=@WORK@/missing.json"
  STEP devices ARGS devices EXIT 1
    STDERR "vesk: cannot open port 0 of port type 0: port 0: bus file [^\n]*missing.json does not exist"
           "named by VSIM32_BUS; point it at an existing bus file"
    NOT_STDOUT "ROM number")

vesk_tool_case(simulator_reason_misspelled_fault_kind BUS misspelled_fault_kind.json
  STEP devices ARGS devices EXIT 1
    STDERR "bus file [^\n]*bus.json: device 0 fault 0: unknown fault kind \"slow_progam\" \\(the kinds: [a-z_, ]*slow_program"
    NOT_STDOUT "ROM number")

vesk_tool_case(port_outside_the_range BUS empty.json
  STEP number ARGS devices --port 16 EXIT 2 STDERR "vesk: port number 16 is outside 0 to 15")

if(NOT CMAKE_CROSSCOMPILING)
  # A settings file that exists but cannot be used: FILE:LINE: what, and no
  # fallback to the simulated bus.
  foreach(case IN ITEMS
      "unquoted_value|unquoted_value.reg:5: the value must be a quoted string"
      "bad_header|bad_header.reg:1: the first line must be"
      "truncated_utf16|truncated_utf16.reg:4: the UTF-16 text is cut short")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 message)
    vesk_tool_case(settings_${name} ENV "VESK32_REGISTRY=${VESK_TOOL_SETTINGS}/${name}.reg"
      STEP devices ARGS devices EXIT 1
        STDERR "vesk: the driver settings cannot be used: [^\n]*${message}" "does not fall back to the simulated bus"
        NOT_STDOUT "ROM number")
  endforeach()

  vesk_tool_case(settings_folder_in_place_of_the_file ENV "VESK32_REGISTRY=${VESK_TOOL_SETTINGS}"
    STEP devices ARGS devices EXIT 1
      STDERR "vesk: the driver settings cannot be used: [^\n]*/settings: the file is a folder, not a file"
      NOT_STDOUT "ROM number")

  vesk_tool_case(settings_named_file_missing ENV "VESK32_REGISTRY=@WORK@/none.reg"
    STEP devices ARGS devices EXIT 1
      STDERR "the settings file [^\n]*none.reg named by VESK32_REGISTRY does not exist"
      NOT_STDOUT "ROM number")

  vesk_tool_case(settings_port_number_out_of_range ENV "VESK32_REGISTRY=${VESK_TOOL_SETTINGS}/port_out_of_range.reg"
    STEP devices ARGS devices EXIT 1
      STDERR "the DefaultPortNum setting \"99999999999999999999\" in the settings file [^\n]* is out of range: ports are 0 to 15"
    STEP explicit_port ARGS devices --port 0 --type 0 EXIT 0
      STDOUT "no devices|devices on port 0")

  # A write-back that cannot happen (the process may write no file longer than
  # 512 bytes), for every command that changes a device: vesk says what failed,
  # exits 1, and the bus file keeps its old contents.
  add_test(NAME tools_failed_write_back_is_reported
    COMMAND ${CMAKE_COMMAND} -DVESK=$<TARGET_FILE:vesk> -DWORK_DIR=${VESK_TOOL_WORK}/failed_write_back
      -DBUSES=${VESK_TOOL_BUSES} -P ${CMAKE_CURRENT_SOURCE_DIR}/run_failed_write_back.cmake)
  set_tests_properties(tools_failed_write_back_is_reported PROPERTIES
    ENVIRONMENT "VESK32_REGISTRY=${VESK_TOOL_WORK}/settings.reg;VSIM32_STATE_DIR=${VESK_TOOL_WORK}/failed_write_back/state")

  add_test(NAME tools_fifos_in_place_of_files_end_at_once
    COMMAND ${CMAKE_COMMAND} -DVESK=$<TARGET_FILE:vesk> -DDRIVER=$<TARGET_FILE:vsim32>
      -DWORK_DIR=${VESK_TOOL_WORK}/fifos -DTABLE=${CMAKE_CURRENT_SOURCE_DIR}/fifo_files_table.cmake
      -P ${CMAKE_CURRENT_SOURCE_DIR}/run_fifo_cases.cmake)
endif()
