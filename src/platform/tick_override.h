// The tick source that tests can set (see test_seams.h), shared by both platform
// implementations of TickCount().
#pragma once

#include <atomic>
#include <cstdint>

namespace vesk::platform::tick_override {

inline std::atomic<bool> g_active{false};
inline std::atomic<std::uint32_t> g_value{0};

inline void Set(std::uint32_t value) {
  g_value.store(value);
  g_active.store(true);
}
inline void Clear() { g_active.store(false); }

// The override while one is set, else the system's own count.
template <typename SystemTicks>
std::uint32_t Apply(SystemTicks systemTicks) {
  return g_active.load() ? g_value.load() : systemTicks();
}

}  // namespace vesk::platform::tick_override
