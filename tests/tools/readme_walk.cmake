cmake_minimum_required(VERSION 3.25)
# Runs the README's "first ten minutes" walk as it stands: every line of the walk
# block in one bash script (stopping at the first failure), with the built tool
# first on the PATH, in a fresh home folder with no settings and no bus file.
#
#   cmake -DREADME=<README.md> -DTOOL_DIR=<folder of vesk> -DWORK=<folder> -P readme_walk.cmake
file(READ ${README} readme)
if(NOT readme MATCHES "<!-- walk:[^\n]*\n```sh\n([^`]*)```")
  message(FATAL_ERROR "the README has no walk block")
endif()
set(walk "${CMAKE_MATCH_1}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
file(WRITE ${WORK}/walk.sh "set -euo pipefail\nset -x\n${walk}")
execute_process(COMMAND env -u VESK32_REGISTRY -u VSIM32_BUS -u VSIM32_BUS_DIR -u VSIM32_STATE_DIR
    -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME=${WORK}/home PATH=${TOOL_DIR}:$ENV{PATH}
    bash ${WORK}/walk.sh
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}\n${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the README walk failed (${result})")
endif()
# What the walk promises: its packet is read back and the EPROM shows what was
# programmed; the added device is listed, and the reset brings back the default bus.
foreach(pattern "page 1: 15 bytes" "00000000  6d 79 20 66 69 72 73 74  20 70 61 63 6b 65 74 +\\|my first packet\\|"
                "00000020  68 69 ff ff"
                "2 devices on port 0" "settings: ")
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "the README walk's output lacks ${pattern}")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/home/.local/state/vsim32/default-bus.json)
  message(FATAL_ERROR "the walk left no state file of the default bus in the fresh home folder")
endif()
