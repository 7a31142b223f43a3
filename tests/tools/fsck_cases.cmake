# vesk fsck (included from CMakeLists.txt) on a clean device and on each kind of
# damage, made on purpose with raw writes (--force) into the bus file: exit 0 when
# clean, 1 with findings, each finding in words; --repair mends the bitmap alone.
string(REPEAT "00" 26 zeros26)
# The first packet of the bitmap file of a 256-page device: 28 bitmap bytes and the
# pointer to page 2. Pages 0 to 5 in use (root, bitmap, /D, /D/A.1) ...
set(BITMAP_RIGHT "3f00${zeros26}02")
# ... and page 9 as well, which nothing reaches (a leak) ...
set(BITMAP_LEAK "3f02${zeros26}02")
# ... and page 5, the second page of /D/A.1, marked free.
set(BITMAP_FREED "1f00${zeros26}02")
set(FORTY "forty bytes of text, two pages of a file")
vesk_tool_case(fsck_clean_leak_and_repair BUS file_system.json
  STEP blank ARGS fsck --family 0C EXIT 1 STDOUT "not formatted \\(vesk format makes one\\)"
  STEP format ARGS format --family 0C EXIT 0
  STEP directory ARGS mkdir /D --family 0C EXIT 0
  STEP file ARGS put --text "${FORTY}" /D/A.1 --family 0C EXIT 0
  STEP clean ARGS fsck --family 0C EXIT 0
    STDOUT "checked device ${ROM_0C}: 2 directories, 1 file, 256 pages \\(6 marked in use\\)" "the file system is clean"
  STEP clean_json ARGS fsck --family 0C --json EXIT 0 STDOUT "\"clean\": true" NOT_STDOUT "\"kind\""
  STEP same_bitmap ARGS packet write 1 ${BITMAP_RIGHT} --force --family 0C EXIT 0
  STEP still_clean ARGS fsck --family 0C EXIT 0
  STEP leak ARGS packet write 1 ${BITMAP_LEAK} --force --family 0C EXIT 0
  STEP leak_found ARGS fsck --family 0C EXIT 1
    STDOUT "page 9 is marked in use, but nothing reaches it \\(a leak\\)"
    STDERR "1 finding on device ${ROM_0C} \\(vesk fsck --repair mends 1 of them\\)"
  STEP leak_json ARGS fsck --family 0C --json EXIT 1 STDOUT "\"kind\": \"leak\"" "\"page\": 9" "\"repairable\": true"
  STEP repair_needs_yes ARGS fsck --repair --family 0C EXIT 2
    STDERR "will free page 9 \\(a leak\\)" "standard input is not a terminal, so it needs --yes"
  STEP still_leaking ARGS fsck --family 0C EXIT 1
  STEP repair ARGS fsck --repair --yes --family 0C EXIT 0
    STDERR "will free page 9" STDOUT "repaired device ${ROM_0C}: 1 pages of the bitmap"
  STEP repaired ARGS fsck --family 0C EXIT 0 STDOUT "the file system is clean"
  STEP freed ARGS packet write 1 ${BITMAP_FREED} --force --family 0C EXIT 0
  STEP freed_found ARGS fsck --family 0C EXIT 1 STDOUT "page 5 of /D/A.1 is marked free in the bitmap"
  STEP mark_used ARGS fsck --repair --yes --family 0C EXIT 0 STDERR "will mark page 5 in use \\(/D/A.1\\)"
  STEP file_kept ARGS cat /D/A.1 --family 0C EXIT 0 STDOUT "^${FORTY}$"
  STEP eprom_refused ARGS fsck --repair --yes --family 0B EXIT 1 STDERR "mends rewritable devices only")

# Damage to the structure on the 16-page device of family 04 (bitmap in the root):
# the root names files A.1 and B.1 (and the pages), page 1 holds A.1's packet.
#   root: AA 00 80, bitmap 03 00 00 00, entry A.1 -> page 1 (1 packet), entry B.1 -> page P, pointer 0
function(root_with_b out start)
  set(${out} "aa008003000000412020200101014220202001${start}0100" PARENT_SCOPE)
endfunction()
root_with_b(ROOT_CROSS 01)
root_with_b(ROOT_BEYOND c8)
vesk_tool_case(fsck_finds_damage BUS file_system.json
  STEP format ARGS format --family 04 EXIT 0
  STEP file_page ARGS packet write 1 686900 --family 04 EXIT 0
  STEP cross_link ARGS packet write 0 ${ROOT_CROSS} --force --family 04 EXIT 0
  STEP cross_found ARGS fsck --family 04 EXIT 1 STDOUT "page 1 is reached from /A.1 and from /B.1 \\(a cross-link\\)"
  STEP beyond ARGS packet write 0 ${ROOT_BEYOND} --force --family 04 EXIT 0
  STEP beyond_found ARGS fsck --family 04 EXIT 1 STDOUT "/B.1 starts at page 200, outside the device"
  STEP not_repaired ARGS fsck --repair --yes --family 04 EXIT 1 STDOUT "outside the device" NOT_STDOUT "repaired"
  STEP cycle ARGS packet write 1 686901 --force --family 04 EXIT 0
  STEP cycle_found ARGS fsck --family 04 EXIT 1 STDOUT "/A.1: the chain comes back to page 1 \\(a cycle\\)"
  STEP bad_root ARGS packet write 0 aa00800300000000ff --force --family 04 EXIT 0
  STEP bad_root_found ARGS fsck --family 04 EXIT 1 STDOUT "holds a packet of 9 bytes, not 7 x slots \\+ 1"
  STEP lost_root ARGS packet write 0 0102 --force --family 04 EXIT 0
  STEP lost_root_found ARGS fsck --family 04 EXIT 1 STDOUT "page 0 holds no root directory")

vesk_tool_case(fsck_on_eprom BUS eprom.json
  STEP format ARGS format --family 0B EXIT 0
  STEP put ARGS put --text "hello" /HI.1 --family 0B EXIT 0
  STEP add ARGS append /LOG.100 --text "a line" --family 0B EXIT 0
  STEP clean ARGS fsck --family 0B EXIT 0 STDOUT "1 directory, 2 files" "the file system is clean")

if(NOT CMAKE_CROSSCOMPILING)
  # Every cut state of put, rm, put --force and mv across directories passes fsck or
  # is repaired to a clean state, with no file lost.
  # Under the sanitizers every vesk run costs several times as much: the sweep cuts
  # every third of the native build's cut points there, so that it stays within minutes.
  if(VESK_SANITIZE)
    set(fsck_cut_step 291)
  else()
    set(fsck_cut_step 97)
  endif()
  add_test(NAME tools_fsck_after_power_loss
    COMMAND ${CMAKE_COMMAND} -DVESK=$<TARGET_FILE:vesk> -DWORK_DIR=${VESK_TOOL_WORK}/fsck_power_loss
      -DBUS_TEMPLATE=${VESK_TOOL_BUSES}/file_system.json -DSTEP=${fsck_cut_step}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/run_fsck_power_loss.cmake)
  set_tests_properties(tools_fsck_after_power_loss PROPERTIES TIMEOUT 1200
    ENVIRONMENT "VESK32_REGISTRY=${VESK_TOOL_WORK}/settings.reg;VSIM32_STATE_DIR=${VESK_TOOL_WORK}/fsck_power_loss/state")
endif()
