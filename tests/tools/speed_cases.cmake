# The speed vesk selects a device at (included from CMakeLists.txt): overdrive by
# default where the family can, normal speed for a family that cannot, --speed
# overdrive refused there, --speed normal as asked; shown as "speed" in --json.
# file_system.json: 0C and 0B overdrive-capable, 04 selected at normal speed only.
vesk_tool_case(speed_of_the_chosen_device BUS file_system.json
  STEP auto_capable ARGS dump --family 0C --page 0 --json EXIT 0 STDOUT "\"speed\": \"overdrive\""
  STEP normal_asked ARGS dump --family 0C --page 0 --json --speed normal EXIT 0 STDOUT "\"speed\": \"normal\""
  STEP auto_normal_only ARGS dump --family 04 --page 0 --json EXIT 0 STDOUT "\"speed\": \"normal\""
  STEP overdrive_normal_only ARGS dump --family 04 --page 0 --speed overdrive EXIT 1
    STDERR "cannot be used at overdrive speed: devices of family 04 are selected at normal speed only"
    NOT_STDOUT "00000000"
  STEP overdrive_json ARGS ls --family 04 --speed overdrive --json EXIT 1
    STDOUT "\"exit_status\": 1" "cannot be used at overdrive speed"
  STEP format ARGS format --family 0C --speed overdrive --json EXIT 0
    STDOUT "\"formatted\": true" "\"speed\": \"overdrive\""
  STEP put ARGS put --text "written at overdrive" /A.1 --family 0C --json EXIT 0 STDOUT "\"speed\": \"overdrive\""
  STEP cat_normal ARGS cat /A.1 --family 0C --speed normal EXIT 0 STDOUT "^written at overdrive$"
  STEP bad_choice ARGS ls --family 0C --speed fast EXIT 2 STDERR "--speed: fast not in .auto,normal,overdrive.")

# An EPROM job at overdrive, read back at normal speed.
vesk_tool_case(eprom_job_at_overdrive BUS eprom.json
  STEP format ARGS format --family 0B --json EXIT 0 STDOUT "\"speed\": \"overdrive\""
  STEP put ARGS put --text "programmed at overdrive" /P.1 --family 0B --speed overdrive --json EXIT 0
    STDOUT "\"speed\": \"overdrive\""
  STEP cat ARGS cat /P.1 --family 0B --speed normal EXIT 0 STDOUT "^programmed at overdrive$")
