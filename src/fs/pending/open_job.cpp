/*
 * Ties the job to one device: the ROM number in the port's block must match the one stored in the
 * job area, whatever the flag says.
 */
#include "fs/pending/open_job.h"

#include <cstring>

#include "fs/pending/job_area.h"

namespace vesk::fs {

JobArea JobOfCurrentDevice(std::int32_t session, std::uint8_t* stateBuffer) {
  if (stateBuffer == nullptr || !ProgramJobOpen(stateBuffer)) return JobArea();
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  const JobArea job = GetJobArea(session, stateBuffer);
  if (!port || !job) return JobArea();
  if (std::memcmp(port.rom(), job.jobDevice(), job_area::kRomBytes) != 0) return JobArea();
  return job;
}

}  // namespace vesk::fs
