# Runs one case of the vesk tool tests: cmake -DCASE_FILE=<case.cmake> -P run_vesk_case.cmake
#
# The case file (written by tests/tools/CMakeLists.txt) sets:
#   VESK           the tool
#   EMULATOR       the program that runs it (Wine for the Windows build), or empty
#   WORK_DIR       the case's own folder, emptied first
#   BUS_TEMPLATE   bus file copied to WORK_DIR/bus.json before the first step, or empty
#   DATA_FILES     files copied into WORK_DIR before the first step
#   WINE_TYPE0     Windows: the driver that the registry value "TYPE0" names for the
#                  case (the key is removed first); "none" removes the key only
#   STEPS          the names of the steps, run in order, each a separate run of vesk:
#     <step>_ARGS        arguments
#     <step>_EXIT        the exit code expected
#     <step>_STDOUT      regular expressions that must all match the standard output
#     <step>_STDERR      regular expressions that must all match the standard error
#     <step>_NOT_STDOUT  regular expressions that must not match the standard output
#     <step>_NOT_STDERR  regular expressions that must not match the standard error
#     <step>_INPUT_FROM  a file (in WORK_DIR, or a device such as /dev/zero) given as
#                        standard input
#     <step>_OUTPUT_TO   a file (in WORK_DIR, or a device such as /dev/full) that takes
#                        the standard output instead of the patterns
#     <step>_FILE_SIZE   the size in bytes that the OUTPUT_TO file must have
#     <step>_TERMINAL    1: vesk runs in a pseudo terminal (script(1)); its standard
#                        output and error both arrive as the standard output
cmake_minimum_required(VERSION 3.25)
include(${CASE_FILE})

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(BUS_TEMPLATE)
  configure_file(${BUS_TEMPLATE} ${WORK_DIR}/bus.json COPYONLY)
endif()
foreach(data IN LISTS DATA_FILES)
  file(COPY ${data} DESTINATION ${WORK_DIR})
endforeach()

set(settings_key "HKCU\\Software\\Corvane\\Vantor Drivers")
if(WINE_TYPE0)
  # The prefix's registry is shared with other tests, which hold the same resource
  # lock while they run: start from a key of the case's own.
  execute_process(COMMAND ${EMULATOR} reg delete "${settings_key}" /f OUTPUT_QUIET ERROR_QUIET)
  if(NOT WINE_TYPE0 STREQUAL "none")
    execute_process(COMMAND ${EMULATOR} reg add "${settings_key}" /v TYPE0 /t REG_SZ /d "${WINE_TYPE0}" /f
      RESULT_VARIABLE written OUTPUT_QUIET ERROR_VARIABLE reg_error)
    if(NOT written EQUAL 0)
      message(FATAL_ERROR "could not write the TYPE0 setting: ${reg_error}")
    endif()
  endif()
endif()

set(failures "")
foreach(step IN LISTS STEPS)
  set(command ${EMULATOR} ${VESK} ${${step}_ARGS})
  if(${step}_TERMINAL)
    # script(1) hands its command to the shell: quote every word, so that a build
    # folder whose path has a space still names the tool.
    set(shell_command "")
    foreach(word IN LISTS command)
      string(REPLACE "'" "'\\''" word "${word}")
      string(APPEND shell_command " '${word}'")
    endforeach()
    set(command script -qefc "${shell_command}" /dev/null)
  endif()
  set(redirections "")
  if(${step}_INPUT_FROM)
    set(input_file ${${step}_INPUT_FROM})
    if(NOT IS_ABSOLUTE ${input_file})
      set(input_file ${WORK_DIR}/${input_file})
    endif()
    list(APPEND redirections INPUT_FILE ${input_file})
  endif()
  set(out "")
  if(${step}_OUTPUT_TO)
    set(output_file ${${step}_OUTPUT_TO})
    if(NOT IS_ABSOLUTE ${output_file})
      set(output_file ${WORK_DIR}/${output_file})
    endif()
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK_DIR} ${redirections}
      RESULT_VARIABLE exit_code OUTPUT_FILE ${output_file} ERROR_VARIABLE err)
  else()
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK_DIR} ${redirections}
      RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  set(report "step ${step}: vesk ${${step}_ARGS}\n--- exit code ${exit_code}\n--- stdout\n${out}--- stderr\n${err}---\n")
  message("${report}")
  if(NOT exit_code STREQUAL "${${step}_EXIT}")
    string(APPEND failures "step ${step}: exit code ${exit_code}, expected ${${step}_EXIT}\n")
  endif()
  foreach(pattern IN LISTS ${step}_STDOUT)
    if(NOT out MATCHES "${pattern}")
      string(APPEND failures "step ${step}: stdout does not match: ${pattern}\n")
    endif()
  endforeach()
  foreach(pattern IN LISTS ${step}_STDERR)
    if(NOT err MATCHES "${pattern}")
      string(APPEND failures "step ${step}: stderr does not match: ${pattern}\n")
    endif()
  endforeach()
  foreach(pattern IN LISTS ${step}_NOT_STDOUT)
    if(out MATCHES "${pattern}")
      string(APPEND failures "step ${step}: stdout matches what it must not: ${pattern}\n")
    endif()
  endforeach()
  foreach(pattern IN LISTS ${step}_NOT_STDERR)
    if(err MATCHES "${pattern}")
      string(APPEND failures "step ${step}: stderr matches what it must not: ${pattern}\n")
    endif()
  endforeach()
  if(DEFINED ${step}_FILE_SIZE AND NOT "${${step}_FILE_SIZE}" STREQUAL "")
    file(SIZE ${output_file} size)
    if(NOT size EQUAL ${${step}_FILE_SIZE})
      string(APPEND failures "step ${step}: ${output_file} holds ${size} bytes, expected ${${step}_FILE_SIZE}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
