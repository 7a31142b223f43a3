# Every command that changes a device, with the bus file's write-back made to fail
# (the process may write no file longer than 512 bytes, SIGXFSZ ignored so that the
# write fails with an error instead of ending vesk): each must exit 1, say which
# file could not be written, report nothing as done, and leave the bus file as it
# was.
#   cmake -DVESK=... -DWORK_DIR=... -DBUSES=<bus templates> -P this file
cmake_minimum_required(VERSION 3.25)

# name | bus template | preparation, run without the limit (shell, "$VESK" is the
# tool) | the command under the limit | what its report of success would say
set(nvram_setup [=["$VESK" format --family 0C && "$VESK" mkdir /DIR --family 0C && "$VESK" mkdir /OLD --family 0C && "$VESK" put --text hello /A.1 --family 0C]=])
set(eprom_setup [=["$VESK" format --family 0B && "$VESK" append /LOG.100 --text first --family 0B]=])
set(cases
  "packet write|three_devices.json|true|packet write 0 0102 --family 23|wrote"
  "program|three_devices.json|true|program 0x40 00 --family 0B|programmed"
  "put on NVRAM|file_system.json|${nvram_setup}|put --text new /B.1 --family 0C|wrote"
  "rm|file_system.json|${nvram_setup}|rm /A.1 --family 0C|removed"
  "mv|file_system.json|${nvram_setup}|mv /A.1 /C.1 --family 0C|renamed"
  "mkdir|file_system.json|${nvram_setup}|mkdir /NEW --family 0C|made"
  "rmdir|file_system.json|${nvram_setup}|rmdir /OLD --family 0C|removed"
  "attr|file_system.json|${nvram_setup}|attr /A.1 +r --family 0C|read-only"
  "format on NVRAM|file_system.json|${nvram_setup}|format --family 0C|formatted"
  "put on EPROM|eprom.json|${eprom_setup}|put --text new /B.1 --family 0B|wrote"
  "append|eprom.json|${eprom_setup}|append /LOG.100 --text more --family 0B|appended"
  "terminate|eprom.json|${eprom_setup}|terminate /LOG.100 --family 0B|terminated")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 template)
  list(GET parts 2 setup)
  list(GET parts 3 command)
  list(GET parts 4 success)
  string(MAKE_C_IDENTIFIER "${name}" folder)
  set(work ${WORK_DIR}/${folder})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  configure_file(${BUSES}/${template} ${work}/bus.json COPYONLY)
  set(environment VESK=${VESK} VSIM32_BUS=${work}/bus.json)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} sh -c "${setup}" WORKING_DIRECTORY ${work}
    RESULT_VARIABLE prepared OUTPUT_VARIABLE setup_out ERROR_VARIABLE setup_err)
  if(NOT prepared EQUAL 0)
    string(APPEND failures "${name}: the preparation failed: ${setup_out}${setup_err}\n")
    continue()
  endif()
  file(READ ${work}/bus.json before)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
      sh -c "trap '' XFSZ; ulimit -f 1; exec \"$VESK\" ${command}" WORKING_DIRECTORY ${work}
    RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${name}: vesk ${command}: exit ${exit_code}\n--- stdout\n${out}--- stderr\n${err}---")
  file(READ ${work}/bus.json after)
  if(NOT exit_code EQUAL 1)
    string(APPEND failures "${name}: exit code ${exit_code}, expected 1\n")
  endif()
  if(out MATCHES "${success}")
    string(APPEND failures "${name}: vesk reported the change as done\n")
  endif()
  if(NOT err MATCHES "ending the session on port 0 of port type 0 failed: bus file [^\n]*bus.json cannot be written")
    string(APPEND failures "${name}: stderr does not say which file could not be written\n")
  endif()
  if(err MATCHES "warning")
    string(APPEND failures "${name}: the failure came as a warning\n")
  endif()
  if(NOT before STREQUAL after)
    string(APPEND failures "${name}: the bus file changed\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
