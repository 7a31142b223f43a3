# What the consumer tests share: running a step and checking what a consumer printed.

# run(<what> <command...>): runs the command, fails the test with its output when it
# fails; its standard output lands in `output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# expect_version(<what>): `output` holds the library's version text.
function(expect_version what)
  if(NOT output MATCHES "VESK32 V4\\.01Beta2")
    message(FATAL_ERROR "${what} printed \"${output}\", not the library's version text")
  endif()
endfunction()
