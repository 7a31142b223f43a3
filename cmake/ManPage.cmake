# The man page of vesk: help2man writes it from `vesk --help` and `vesk --version`,
# with the hand-written SYNOPSIS, DESCRIPTION, ENVIRONMENT and FILES of SECTIONS, a
# COMMANDS section that holds the help of every command and subcommand (so the page
# says what the tool says; the exit status once, at the end), and EXAMPLES: the
# README's first ten minutes, which a test runs.
#
#   cmake -DVESK=<tool> -DHELP2MAN=<help2man> -DSECTIONS=<vesk.man-sections> -DREADME=<README.md>
#         -DOUTPUT=<vesk.1> -P ManPage.cmake
include(${CMAKE_CURRENT_LIST_DIR}/HelpText.cmake)

function(subcommands_of out)
  execute_process(COMMAND ${VESK} ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "vesk ${ARGN} --help failed (${result})")
  endif()
  vesk_help_section_names(names "${help}" "Subcommands:")
  set(${out} "${names}" PARENT_SCOPE)
  set(help_text "${help}" PARENT_SCOPE)
endfunction()

function(append_command text_var)
  subcommands_of(children ${ARGN})
  string(REPLACE ";" " " name "${ARGN}")
  string(REPLACE "\\" "\\\\" help_text "${help_text}")
  # Every help ends with the exit status; the page says it once.
  string(REGEX REPLACE "\nExit status:[^\n]*\n?$" "" help_text "${help_text}")
  set(text "${${text_var}}.SS vesk ${name}\n.nf\n${help_text}\n.fi\n")
  foreach(child IN LISTS children)
    append_command(text ${ARGN} ${child})
  endforeach()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

subcommands_of(commands)
file(READ ${SECTIONS} include_text)
string(APPEND include_text "[COMMANDS]\n")
foreach(command IN LISTS commands)
  append_command(include_text ${command})
endforeach()
string(APPEND include_text "[EXIT STATUS]\n0 done; 1 the device, the bus, the driver or the library refused or failed; 2 the command line is wrong.\n")
file(READ ${README} readme)
if(NOT readme MATCHES "<!-- walk:[^\n]*\n```sh\n([^`]*)```")
  message(FATAL_ERROR "the README has no walk block for the EXAMPLES")
endif()
string(REPLACE "\\" "\\\\" walk "${CMAKE_MATCH_1}")
string(APPEND include_text "[EXAMPLES]\nThe first ten minutes, on the simulated bus of a machine without settings:\n.PP\n.nf\n${walk}.fi\n")
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT}.include "${include_text}")
# help2man runs the program through the shell without quoting its path, so a build
# folder with a space in its path would break it: run it from the tool's own folder.
get_filename_component(tool_folder ${VESK} DIRECTORY)
get_filename_component(tool_name ${VESK} NAME)
# The page's footer names the tool's version alone: the library's version text beside
# it is longer than the footer's left third and runs into the date in the middle.
execute_process(COMMAND ${VESK} --version OUTPUT_VARIABLE version_text RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version_text MATCHES "^vesk ([^ ,\n]+)")
  message(FATAL_ERROR "vesk --version did not name the tool's version (${result}): ${version_text}")
endif()
set(tool_version "${CMAKE_MATCH_1}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --version-string=${tool_version}
  "--name=devices and memory on a Vantor bus port" --include=${OUTPUT}.include --output=${OUTPUT} ./${tool_name}
  WORKING_DIRECTORY ${tool_folder}
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed (${result}): ${error}")
endif()
