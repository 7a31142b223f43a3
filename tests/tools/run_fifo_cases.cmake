# vesk with a FIFO where a file belongs: the settings file, the debug log, the bus
# file and the state file. Each run must end at once (within 10 s: a blocking open
# would never end), with the exit code and the message expected.
#   cmake -DVESK=... -DDRIVER=... -DWORK_DIR=... -P run_fifo_cases.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/state)
foreach(name settings.fifo log.fifo bus.fifo state/default-bus.json)
  execute_process(COMMAND mkfifo ${WORK_DIR}/${name} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo ${name} failed")
  endif()
endforeach()
set(header "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n\"TYPE0\"=\"${DRIVER}\"\n")
file(WRITE ${WORK_DIR}/plain.reg "${header}")
file(WRITE ${WORK_DIR}/logged.reg "${header}\"DebugLevel\"=\"4\"\n\"DebugFile\"=\"${WORK_DIR}/log.fifo\"\n")

# name | settings file | bus file (empty: none) | arguments | exit code | stderr pattern
set(cases
  "settings|${WORK_DIR}/settings.fifo||devices|1|settings.fifo: the file is a FIFO"
  "debug log|${WORK_DIR}/logged.reg||version|0|"
  "bus file|${WORK_DIR}/plain.reg|${WORK_DIR}/bus.fifo|devices|1|bus.fifo is a FIFO"
  "state file|${WORK_DIR}/plain.reg||devices|1|default-bus.json is a FIFO")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 settings)
  list(GET parts 2 bus)
  list(GET parts 3 arguments)
  list(GET parts 4 expected_exit)
  list(GET parts 5 pattern)
  set(environment VESK32_REGISTRY=${settings} VSIM32_STATE_DIR=${WORK_DIR}/state)
  if(bus)
    list(APPEND environment VSIM32_BUS=${bus})
  else()
    list(APPEND environment --unset=VSIM32_BUS)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=VSIM32_BUS_DIR ${environment} ${VESK} ${arguments}
    TIMEOUT 10 RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${name}: exit ${exit_code}\n${err}")
  if(NOT exit_code STREQUAL expected_exit)
    string(APPEND failures "${name}: exit ${exit_code}, expected ${expected_exit}\n")
  endif()
  if(pattern AND NOT err MATCHES "${pattern}")
    string(APPEND failures "${name}: stderr does not match ${pattern}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
