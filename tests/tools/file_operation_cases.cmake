# The file operations over several paths (included from CMakeLists.txt): globs
# matched against the listing, a stop at the first failure or --keep-going,
# mkdir -p, put --force, mv across directories, and --json errors.
vesk_tool_case(several_paths_and_globs BUS file_system.json DATA too-long.bin
  STEP format ARGS format --family 0C EXIT 0
  STEP parents ARGS mkdir -p /LOGS/OLD /LOGS/NEW --family 0C EXIT 0 STDOUT "made /LOGS/OLD\r?\nmade /LOGS/NEW"
  STEP parents_again ARGS mkdir -p /LOGS/OLD --family 0C EXIT 0
  STEP without_parents ARGS mkdir /X/Y --family 0C EXIT 1 STDERR "no directory /X"
  STEP exists ARGS mkdir /LOGS --family 0C EXIT 1 STDERR "/LOGS exists already"
  STEP put_a ARGS put --text "one" /LOGS/A.1 --family 0C EXIT 0
  STEP put_b ARGS put --text "two" /LOGS/B.1 --family 0C EXIT 0
  STEP put_c ARGS put --text "three" /LOGS/C.2 --family 0C EXIT 0
  STEP cat_glob ARGS cat "/LOGS/*.1" --family 0C EXIT 0 STDOUT "^onetwo$"
  STEP cat_json ARGS cat "/logs/?.1" --family 0C --json EXIT 0
    STDOUT "\"files\": " "\"path\": \"/LOGS/A.1\"" "\"path\": \"/LOGS/B.1\"" NOT_STDOUT "C.2"
  STEP no_match ARGS rm "/LOGS/*.9" --family 0C EXIT 1 STDERR "no file matches /LOGS/\\*.9"
  STEP glob_in_a_folder ARGS rm "/L*/A.1" --family 0C EXIT 2 STDERR "a glob goes in the last element"
  STEP protect ARGS attr /LOGS/B.1 +r --family 0C EXIT 0 STDOUT "/LOGS/B.1: read-only"
  STEP stops_at_first ARGS rm /LOGS/A.1 /LOGS/B.1 /LOGS/C.2 --family 0C EXIT 1
    STDOUT "^removed /LOGS/A.1\r?\n$"
    STDERR "/LOGS/B.1|read-only" "not done: /LOGS/C.2"
  STEP kept ARGS ls /LOGS --family 0C EXIT 0 STDOUT "B.1" "C.2" NOT_STDOUT "A.1"
  STEP keep_going ARGS rm --keep-going /LOGS/B.1 /LOGS/NONE.1 /LOGS/C.2 --family 0C EXIT 1
    STDOUT "removed /LOGS/C.2" STDERR "read-only" "no file /LOGS/NONE.1" "2 of 3 failed: /LOGS/B.1, /LOGS/NONE.1"
  STEP rmdir_glob ARGS rmdir "/LOGS/*" --family 0C EXIT 0 STDOUT "removed /LOGS/OLD" "removed /LOGS/NEW"
  STEP json_error ARGS rm /LOGS/NONE.1 --family 0C --json EXIT 1
    STDOUT "^.\r?\n  .error.: .\r?\n    .exit_status.: 1,\r?\n    .message.: .device [^\n]*no file /LOGS/NONE.1.,\r?\n    .name.: .VESK_FS_NOT_FOUND.,\r?\n    .result.: -6\r?\n  .\r?\n.\r?\n$"
  STEP format_small ARGS format --family 04 EXIT 0
  STEP json_full ARGS put too-long.bin /FULL.1 --family 04 --json EXIT 1
    STDOUT "\"name\": \"VESK_FS_FULL\"" "\"result\": -10" "do not fit"
  STEP json_usage ARGS rm /TOOLONG.1 --family 04 --json EXIT 2
    STDOUT "\"exit_status\": 2" "a name has 1 to 4 characters")

vesk_tool_case(replace_and_move BUS file_system.json
  STEP format ARGS format --family 0C EXIT 0
  STEP dirs ARGS mkdir /A /B --family 0C EXIT 0
  STEP put ARGS put --text "old content" /A/F.1 --family 0C EXIT 0
  STEP exists ARGS put --text "new" /A/F.1 --family 0C EXIT 1 STDERR "exists already \\(vesk put --force replaces it\\)"
  STEP force ARGS put --force --text "new content, longer than one packet holds" /A/F.1 --family 0C EXIT 0
  STEP replaced ARGS cat /A/F.1 --family 0C EXIT 0 STDOUT "^new content, longer than one packet holds$"
  STEP one_copy ARGS ls /A --family 0C EXIT 0 STDOUT "1 entry in /A" NOT_STDOUT "~V"
  STEP force_new ARGS put --force --text "fresh" /A/G.1 --family 0C EXIT 0
  STEP protect ARGS attr /A/G.1 +r --family 0C EXIT 0
  STEP force_read_only ARGS put --force --text "x" /A/G.1 --family 0C EXIT 1 STDERR "/A/G.1 is read-only"
  STEP still_fresh ARGS cat /A/G.1 --family 0C EXIT 0 STDOUT "^fresh$"
  STEP move ARGS mv /A/F.1 /B/H.2 --family 0C EXIT 0 STDOUT "moved /A/F.1 to /B/H.2"
  STEP moved ARGS cat /B/H.2 --family 0C EXIT 0 STDOUT "^new content, longer than one packet holds$"
  STEP gone ARGS cat /A/F.1 --family 0C EXIT 1 STDERR "no file /A/F.1"
  STEP into_a_directory ARGS mv /B/H.2 / --family 0C EXIT 0 STDOUT "moved /B/H.2 to /H.2"
  STEP read_only_stays ARGS mv /A/G.1 /B --family 0C EXIT 1 STDERR "/A/G.1 is read-only"
  STEP target_exists ARGS mv /H.2 /A/G.1 --family 0C EXIT 1 STDERR "exists already"
  STEP nothing_lost ARGS tree --family 0C EXIT 0 STDOUT "G.1" "H.2" NOT_STDOUT "F.1")

vesk_tool_case(replace_and_move_on_eprom BUS eprom.json
  STEP format ARGS format --family 0B EXIT 0
  STEP dirs ARGS mkdir /A /B --family 0B EXIT 0
  STEP put ARGS put --text "old content" /A/F.1 --family 0B EXIT 0
  STEP force ARGS put --force --text "new content" /A/F.1 --family 0B EXIT 0 STDOUT "programmed device"
  STEP replaced ARGS cat /A/F.1 --family 0B EXIT 0 STDOUT "^new content$"
  STEP move ARGS mv /A/F.1 /B/F.1 --family 0B EXIT 0 STDOUT "moved /A/F.1 to /B/F.1"
  STEP moved ARGS tree --family 0B EXIT 0 STDOUT "B/\r?\n    `-- F.1" NOT_STDOUT "A/\r?\n.-- F.1")

# A program pass that fails (a status byte of the bitmap will not program): the
# message says what became of the job and what to do.
vesk_tool_case(failed_program_pass_says_what_became_of_the_job BUS eprom_stuck_bitmap.json
  STEP format ARGS format --family 0B EXIT 1
    STDERR "programming the job on device ${ROM_0B} failed .*the job was not completed: the device shows the state before the command or after it"
    NOT_STDOUT "formatted")
