# FIFOs where the tool's own files belong: the settings file, the debug log, the bus
# file and the state file (run_fifo_cases.cmake runs the rows).
#   -DDRIVER=<the simulator's library>
file(MAKE_DIRECTORY ${WORK_DIR}/state)
foreach(name settings.fifo log.fifo bus.fifo state/default-bus.json)
  make_fifo(${WORK_DIR}/${name})
endforeach()
set(header "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n\"TYPE0\"=\"${DRIVER}\"\n")
file(WRITE ${WORK_DIR}/plain.reg "${header}")
file(WRITE ${WORK_DIR}/logged.reg "${header}\"DebugLevel\"=\"4\"\n\"DebugFile\"=\"${WORK_DIR}/log.fifo\"\n")

# Each entry quoted: the folder may hold blanks.
set(state "'VSIM32_STATE_DIR=${WORK_DIR}/state'")
set(cases
  "settings|'VESK32_REGISTRY=${WORK_DIR}/settings.fifo' ${state} --unset=VSIM32_BUS|devices|1|settings.fifo: the file is a FIFO"
  "debug log|'VESK32_REGISTRY=${WORK_DIR}/logged.reg' ${state} --unset=VSIM32_BUS|version|0|"
  "bus file|'VESK32_REGISTRY=${WORK_DIR}/plain.reg' ${state} 'VSIM32_BUS=${WORK_DIR}/bus.fifo'|devices|1|bus.fifo is a FIFO"
  "state file|'VESK32_REGISTRY=${WORK_DIR}/plain.reg' ${state} --unset=VSIM32_BUS|devices|1|default-bus.json is a FIFO")
