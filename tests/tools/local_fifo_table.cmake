# vesk put, append and get with a FIFO as the local file (run_fifo_cases.cmake runs
# the rows): refused with exit 1 and the reason.
#   -DBUS_TEMPLATE=<a bus file with devices of families 0C and 0B>
configure_file(${BUS_TEMPLATE} ${WORK_DIR}/bus.json COPYONLY)
make_fifo(${WORK_DIR}/pipe)
set(bus VSIM32_BUS=${WORK_DIR}/bus.json)
prepare_with_vesk(${bus} format --family 0C)
prepare_with_vesk(${bus} put --text kept /K.1 --family 0C)
set(bus "'${bus}'")  # quoted in the rows: the folder may hold blanks

set(cases
  "put|${bus}|put pipe /P.1 --family 0C|1|cannot read pipe: it is a FIFO \\(named pipe\\), not a regular file"
  "append|${bus}|append /P.100 pipe --family 0B|1|cannot read pipe: it is a FIFO"
  "get|${bus}|get /K.1 pipe --family 0C|1|cannot write pipe: it is a FIFO \\(named pipe\\), not a regular file")
