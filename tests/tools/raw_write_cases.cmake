# Raw writes on a device with a file system (included from CMakeLists.txt): a page
# the file system uses is refused with its owner unless --force; free pages are
# written as asked.
vesk_tool_case(raw_writes_guard_the_file_system BUS file_system.json
  STEP format ARGS format --family 0C EXIT 0
  STEP file ARGS put --text "first" /A.1 --family 0C EXIT 0
  STEP directory ARGS mkdir /D --family 0C EXIT 0
  STEP second ARGS put --text "second" /B.1 --family 0C EXIT 0
  STEP over_a_file ARGS packet write 3 --text x --family 0C EXIT 1
    STDERR "^vesk: page 3 of device ${ROM_0C} holds file /A.1 of its file system. --force writes it anyway"
  STEP over_the_root ARGS packet write 0 00 --family 0C EXIT 1 STDERR "page 0 of device ${ROM_0C} holds the root directory"
  STEP over_the_bitmap ARGS packet write 2 00 --family 0C EXIT 1 STDERR "page 2 of device ${ROM_0C} holds the page bitmap"
  STEP over_a_directory ARGS packet write 4 00 --family 0C EXIT 1 STDERR "holds directory /D"
  STEP still_there ARGS cat /A.1 --family 0C EXIT 0 STDOUT "^first$"
  STEP free_page ARGS packet write 9 --text "scratch" --family 0C EXIT 0 STDOUT "wrote 7 bytes to page 9"
  STEP freed ARGS rm /A.1 --family 0C EXIT 0
  # 40 bytes from the freed page 3 run into page 4, the directory's.
  STEP spanning ARGS packet write 3 --text "forty bytes of text that reach page four" --family 0C EXIT 1
    STDERR "page 4 of device ${ROM_0C} holds directory /D"
  STEP forced ARGS packet write 5 --text x --force --family 0C EXIT 0 STDOUT "wrote 1 byte to page 5")

vesk_tool_case(raw_programming_guards_the_file_system BUS eprom.json
  STEP format ARGS format --family 0B EXIT 0
  STEP file ARGS put --text "kept" /HI.1 --family 0B EXIT 0
  STEP over_the_root ARGS program 0 00 --family 0B EXIT 1
    STDERR "page 0 of device ${ROM_0B} holds the root directory of its file system"
  STEP status ARGS program 0 00 --status --family 0B EXIT 1
    STDERR "has a file system, whose page bitmap and redirections live in status memory. --force"
  STEP free_page ARGS program 0x7E0 00 --family 0B EXIT 0 STDOUT "programmed 1 byte of data memory at 0x07E0"
  STEP still_there ARGS cat /HI.1 --family 0B EXIT 0 STDOUT "^kept$")

# A directory that contains itself (written on purpose with --force): the walks say
# the file system is damaged (exit 1), not that the command line is wrong.
vesk_tool_case(directory_loop_is_damage BUS file_system.json
  STEP format ARGS format --family 04 EXIT 0
  STEP directory ARGS mkdir /A --family 04 EXIT 0
  STEP loop ARGS packet write 1 aa00524f4f5400412020207f010000 --force --family 04 EXIT 0
  STEP tree ARGS tree --family 04 EXIT 1 STDERR "the file system is damaged" NOT_STDERR "at most 10"
  STEP df ARGS df --family 04 EXIT 1 STDERR "the file system is damaged"
  STEP map ARGS map --family 04 EXIT 1 STDERR "the file system is damaged")
