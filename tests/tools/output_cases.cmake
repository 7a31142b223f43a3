# Output that belongs where it goes (included from CMakeLists.txt): colour codes only
# on a terminal and never with NO_COLOR or TERM=dumb unless --color always says so;
# progress only on a terminal's standard error; --quiet on every command.
# (A colour code shows as a digit, "m" and a map letter: ESC[31ma.)
set(COLOUR_CODE "[0-9]m[.RBDa-z!]")
vesk_tool_case(colours_only_on_a_terminal BUS file_system.json
  STEP format ARGS format --family 0C EXIT 0
  STEP put ARGS put --text x /A.1 --family 0C EXIT 0
  STEP pipe ARGS map --family 0C EXIT 0
    STDOUT "R B B a" NOT_STDOUT "${COLOUR_CODE}"
  STEP forced ARGS map --family 0C --color always EXIT 0
    STDOUT "${COLOUR_CODE}"
  STEP never ARGS map --family 0C --color never EXIT 0
    NOT_STDOUT "${COLOUR_CODE}"
  STEP bad_choice ARGS map --family 0C --color sometimes EXIT 2
    STDERR "--color: sometimes not in .auto,always,never."
  STEP quiet_everywhere ARGS rm -q /A.1 --family 0C EXIT 0
    STDOUT "removed /A.1")

if(NOT CMAKE_CROSSCOMPILING)
  # In a pseudo terminal (standard output and error both a terminal): colours by
  # default, none with NO_COLOR or TERM=dumb.
  vesk_tool_case(colours_on_a_terminal BUS file_system.json ENV "TERM=xterm" "NO_COLOR="
    STEP format ARGS format --family 0C EXIT 0
    STEP terminal ARGS map --family 0C EXIT 0 TERMINAL
      STDOUT "${COLOUR_CODE}")
  foreach(setting IN ITEMS "NO_COLOR=1" "TERM=dumb")
    string(MAKE_C_IDENTIFIER "${setting}" name)
    vesk_tool_case(no_colours_with_${name} BUS file_system.json ENV "TERM=xterm" "${setting}"
      STEP format ARGS format --family 0C EXIT 0
      STEP terminal ARGS map --family 0C EXIT 0 TERMINAL
        STDOUT "R B" NOT_STDOUT "${COLOUR_CODE}"
      STEP forced ARGS map --family 0C --color always EXIT 0
        STDOUT "${COLOUR_CODE}")
  endforeach()

  # An EPROM job long enough for a bar: on a terminal it is drawn (on standard
  # error); in a pipe or a file neither stream sees it, and --quiet turns it off.
  vesk_tool_case(job_progress_only_on_a_terminal BUS eprom.json DATA too-long.bin
    STEP format ARGS format --family 0B EXIT 0
      NOT_STDOUT "programming device" "\r " NOT_STDERR "bus time left"
    STEP pipe ARGS put too-long.bin /BIG.1 --family 0B EXIT 0
      STDOUT "wrote 509 bytes"
      NOT_STDOUT "programming device" "\r " NOT_STDERR "bus time left"
    STEP terminal ARGS put too-long.bin /BIG.2 --family 0B --speed normal EXIT 0 TERMINAL
      STDOUT "vesk: \\[#*\\.*\\] +0/[0-9]+ pages, [0-9.]+ s of bus time left at normal speed" "wrote 509 bytes"
    STEP quiet ARGS put -q too-long.bin /BIG.3 --family 0B --speed normal EXIT 0 TERMINAL
      STDOUT "wrote 509 bytes" NOT_STDOUT "bus time left")
endif()
