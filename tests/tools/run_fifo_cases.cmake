# vesk with a FIFO where a file belongs and nobody at its other end: each run must
# end at once (within 10 s: a blocking open would never end) with the exit code and
# the message expected. The cases come from a table, a script given as TABLE that
# makes its FIFOs and files in WORK_DIR (with make_fifo and prepare_with_vesk
# below) and sets `cases`, one row a case:
#
#   name | environment | arguments | exit code | stderr pattern
#
# The environment is what `cmake -E env` takes (VARIABLE=value, --unset=VARIABLE),
# separated by blanks, each quoted ('...') where it may hold one (a path); the
# arguments are vesk's, separated by blanks. Each run has
# VSIM32_BUS_DIR unset and WORK_DIR as its folder.
#   cmake -DVESK=... -DWORK_DIR=... -DTABLE=<table> [the table's own -D...] -P run_fifo_cases.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(make_fifo path)
  execute_process(COMMAND mkfifo ${path} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo ${path} failed")
  endif()
endfunction()

# A run of vesk that prepares the cases and must succeed.
function(prepare_with_vesk environment)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=VSIM32_BUS_DIR ${environment} ${VESK} ${ARGN}
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE prepared OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT prepared EQUAL 0)
    message(FATAL_ERROR "vesk ${ARGN} failed: ${err}")
  endif()
endfunction()

set(cases "")
include(${TABLE})
if(NOT cases)
  message(FATAL_ERROR "the table ${TABLE} has no cases")
endif()

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 environment_text)
  list(GET parts 2 arguments_text)
  list(GET parts 3 expected_exit)
  list(GET parts 4 pattern)
  separate_arguments(environment UNIX_COMMAND "${environment_text}")
  separate_arguments(arguments UNIX_COMMAND "${arguments_text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=VSIM32_BUS_DIR ${environment} ${VESK} ${arguments}
    WORKING_DIRECTORY ${WORK_DIR} TIMEOUT 10 RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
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
