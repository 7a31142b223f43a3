# vesk put and get with a FIFO as the local file and nobody at its other end: each
# run must end at once (a blocking open would never end) with exit 1 and the reason.
#   cmake -DVESK=... -DWORK_DIR=... -DBUS_TEMPLATE=... -P run_local_fifo_cases.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
configure_file(${BUS_TEMPLATE} ${WORK_DIR}/bus.json COPYONLY)
execute_process(COMMAND mkfifo ${WORK_DIR}/pipe RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
set(run ${CMAKE_COMMAND} -E env VSIM32_BUS=${WORK_DIR}/bus.json --unset=VSIM32_BUS_DIR ${VESK})
foreach(setup IN ITEMS "format;--family;0C" "put;--text;kept;/K.1;--family;0C")
  execute_process(COMMAND ${run} ${setup} RESULT_VARIABLE prepared OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT prepared EQUAL 0)
    message(FATAL_ERROR "vesk ${setup} failed: ${err}")
  endif()
endforeach()

# name | arguments | stderr pattern
set(cases
  "put|put pipe /P.1 --family 0C|cannot read pipe: it is a FIFO \\(named pipe\\), not a regular file"
  "append|append /P.100 pipe --family 0B|cannot read pipe: it is a FIFO"
  "get|get /K.1 pipe --family 0C|cannot write pipe: it is a FIFO \\(named pipe\\), not a regular file")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 words)
  list(GET parts 2 pattern)
  separate_arguments(arguments UNIX_COMMAND "${words}")
  execute_process(COMMAND ${run} ${arguments} WORKING_DIRECTORY ${WORK_DIR}
    TIMEOUT 10 RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${name}: exit ${exit_code}\n${err}")
  if(NOT exit_code STREQUAL "1")
    string(APPEND failures "${name}: exit ${exit_code}, expected 1\n")
  endif()
  if(NOT err MATCHES "${pattern}")
    string(APPEND failures "${name}: stderr does not match ${pattern}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
