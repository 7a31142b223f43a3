#include "family/device_check.h"

#include <array>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "family/memory_kind.h"

namespace vesk {

namespace {


using RomBuffer = std::array<short, VESK_ROM_BUFFER_ELEMENTS>;

bool JobBelongsTo(const JobArea& job, const RomBuffer& rom) {
  const std::uint8_t* device = job.jobDevice();
  for (std::size_t i = 0; i < rom.size(); ++i) {
    if (rom[i] != device[i]) return false;
  }
  return true;
}

// Writes to an EPROM device go only into a program job opened for that device.
// A job of another device is abandoned here, so that the packet I/O never
// diverts this device's writes into it.
short CheckEpromWrite(std::int32_t session, std::uint8_t* stateBuffer, const RomBuffer& rom) {
  if (!ProgramJobOpen(stateBuffer)) return VESK_FS_NO_JOB;
  const JobArea job = GetJobArea(session, stateBuffer);
  if (job && JobBelongsTo(job, rom)) return VESK_OK;
  SetProgramJobFlag(stateBuffer, 0);
  return VESK_FS_NO_JOB;
}

}  // namespace

short DeviceCheck(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t mode, FamilySpec spec) {
  if (stateBuffer == nullptr || !GetPortBlock(session, stateBuffer)) return VESK_NO_SESSION;
  if (LkPortSetup(session) != 1) return VESK_FS_BUS_FAILED;
  if (GetFamilySpec(session, stateBuffer, spec.bytes()) != 1) return VESK_FS_NOT_ALLOWED;
  RomBuffer rom{};  // element 0 = 0: read the current ROM number
  if (LkRom(session, stateBuffer, rom.data()) != 1) return VESK_FS_NOT_ALLOWED;

  const std::uint8_t kind = spec.memoryKind();
  // A program job can only belong to an EPROM device.
  if (!IsEpromKind(kind)) SetProgramJobFlag(stateBuffer, 0);

  if (mode == kDeviceCheckRead) return IsReadableKind(kind) ? VESK_OK : VESK_FS_NOT_ALLOWED;
  if (mode != kDeviceCheckWrite) return VESK_FS_NOT_ALLOWED;
  if (IsRewritableKind(kind)) return VESK_OK;
  if (IsEpromKind(kind)) return CheckEpromWrite(session, stateBuffer, rom);
  return VESK_FS_NOT_ALLOWED;
}

}  // namespace vesk
