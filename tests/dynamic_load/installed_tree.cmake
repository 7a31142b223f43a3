# The installed library and tool in a prefix of their own (with a blank in its
# path), run from a current directory where someone planted a library of the
# library's own name and a driver of the configured name. Neither may be loaded:
# the tool must start with the installed library and report that the driver cannot
# be loaded. With the installed simulator named instead, the tool lists the default
# bus: drivers are found beside the installed library.
#
# cmake -DBUILD_DIR=<build> -DWORK=<folder> -DPLANT=<any shared library> -P installed_tree.cmake
function(run_vesk settings)
  file(WRITE ${WORK}/user.reg "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n${settings}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env
                          VESK32_REGISTRY=${WORK}/user.reg HOME=${WORK}/home VSIM32_STATE_DIR=${WORK}/state
                          --unset=VSIM32_BUS --unset=VSIM32_BUS_DIR --unset=LD_LIBRARY_PATH
                          ${prefix}/bin/vesk devices
                  WORKING_DIRECTORY ${WORK}/current
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result "${result}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix "${WORK}/installed tree")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
file(MAKE_DIRECTORY ${WORK}/current ${WORK}/home)
foreach(planted libvesk32.so libvesk32.so.4 libplanted.so libvsim32.so)
  configure_file(${PLANT} ${WORK}/current/${planted} COPYONLY)
endforeach()

run_vesk("\"TYPE0\"=\"libplanted.so\"\n\"DefaultPortType\"=\"0\"\n")
if(result EQUAL 0 OR NOT err MATCHES "cannot load the port driver of port type 0")
  message(FATAL_ERROR "a driver planted in the current directory: exit ${result}\n${out}\n${err}")
endif()

# libvsim32.so is planted too: the installed one beside the library must win.
run_vesk("\"TYPE0\"=\"libvsim32.so\"\n\"DefaultPortType\"=\"0\"\n")
if(NOT result EQUAL 0 OR NOT out MATCHES "0C")
  message(FATAL_ERROR "the installed simulator beside the library: exit ${result}\n${out}\n${err}")
endif()
