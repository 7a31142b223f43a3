#include "dispatch/session_starts.h"

#include <array>
#include <atomic>

namespace vesk {
namespace {

constexpr std::size_t kPorts = 256;  // 16 port types × 16 port numbers

std::atomic<std::uint32_t> g_lastStamp{kNoSessionStamp};
std::array<std::atomic<std::uint32_t>, kPorts> g_portStamps{};

}  // namespace

void NoteSessionStart(std::int32_t session) {
  std::uint32_t stamp = g_lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
  // After a wrap, 0 would read as "no session started"; skip it.
  if (stamp == kNoSessionStamp) stamp = g_lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
  g_portStamps[SessionPortOf(session)].store(stamp, std::memory_order_relaxed);
}

std::uint32_t SessionStampOf(std::int32_t session) {
  return g_portStamps[SessionPortOf(session)].load(std::memory_order_relaxed);
}

}  // namespace vesk
