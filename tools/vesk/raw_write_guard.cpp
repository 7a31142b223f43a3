/*
 * Decides whether a raw write may go ahead by looking for a file system on the device and then for
 * an owner of each page in the range. The cheap probe of page 0 comes first; the whole device map
 * is read only for data memory of a device that has a file system. Returning normally means
 * permission, and a refusal is a thrown ToolFailure.
 */
#include "raw_write_guard.h"

#include <array>

#include "device_map.h"
#include "fs_device.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

constexpr char kForceHint[] = "; --force writes it anyway (the file system is then damaged)";

// Page 0 holds a root directory (or, on EPROM, was relocated by a program job):
// the device has a file system, whole or damaged.
bool HasFileSystem(BusSession& session) {
  std::array<unsigned char, 32> packet{};
  const short r = LkReadPacket(session.handle(), session.stateBuffer(), 0, packet.data(), 29);
  // A redirected page 0 is answered from the result alone, before the packet's bytes are
  // considered.
  if (r == VESK_BUS_REDIRECTED) return true;
  return r >= 2 && packet[0] == 0xAA && packet[1] == 0x00;
}

// An empty text means that no part of the file system owns the page, which is how free and lost
// pages pass the guard.
std::string OwnerText(const PageOwner& owner) {
  switch (owner.use) {
    case PageUse::Root: return "the root directory";
    case PageUse::Bitmap: return "the page bitmap";
    case PageUse::Directory: return "directory " + owner.path;
    case PageUse::File: return "file " + owner.path;
    case PageUse::Free:
    case PageUse::Lost: break;
  }
  return {};
}

}  // namespace

void GuardRawWrite(BusSession& session, const ChosenDevice& device, RawArea area, int firstPage, int lastPage,
                   bool force) {
  // With force set, not even page 0 is read.
  if (force || !HasFileSystem(session)) return;
  const std::string name = DeviceName(device.rom);
  if (area == RawArea::Status) {
    throw ToolFailure(name + " has a file system, whose page bitmap and redirections live in status memory" +
                      kForceHint);
  }
  FsDevice fs(session, device);
  DeviceMap map;
  try {
    map = ReadDeviceMap(fs);
  } catch (const ToolFailure& failure) {
    throw ToolFailure(name + " has a file system that cannot be read whole (" + std::string(failure.what()) +
                      "), so the pages it uses are not known" + kForceHint);
  }
  for (int page = firstPage; page <= lastPage && page < static_cast<int>(map.pages.size()); ++page) {
    const std::string owner = OwnerText(map.pages[static_cast<std::size_t>(page)]);
    if (!owner.empty()) {
      throw ToolFailure("page " + std::to_string(page) + " of " + name + " holds " + owner + " of its file system" +
                        kForceHint);
    }
  }
}

}  // namespace vesk::tool
