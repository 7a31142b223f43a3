#include "job/redirection_path.h"

#include <array>

namespace vesk::job {

std::vector<std::uint8_t> SafeRedirectionPath(std::uint8_t from, std::uint8_t to,
                                              const std::function<bool(unsigned)>& blank) {
  if ((from & ~to) != 0 || from == to) return {};
  // A search over the values between the two (at most 256): reached[v] holds the value
  // v was reached from; 0x100 marks one not reached.
  constexpr unsigned kUnreached = 0x100;
  std::array<unsigned, 256> cameFrom{};
  cameFrom.fill(kUnreached);
  cameFrom[from] = from;
  std::vector<std::uint8_t> frontier{from};
  while (!frontier.empty() && cameFrom[to] == kUnreached) {
    std::vector<std::uint8_t> next;
    for (const std::uint8_t value : frontier) {
      for (unsigned bit = 0; bit < 8; ++bit) {
        const unsigned mask = 1u << bit;
        if ((to & mask) == 0 || (value & mask) != 0) continue;
        const unsigned step = value | mask;
        if (cameFrom[step] != kUnreached || (step != to && !blank(step))) continue;
        cameFrom[step] = value;
        next.push_back(static_cast<std::uint8_t>(step));
      }
    }
    frontier = next;
  }
  if (cameFrom[to] == kUnreached) return {};
  std::vector<std::uint8_t> path;
  for (unsigned value = to; value != from; value = cameFrom[value]) path.insert(path.begin(), static_cast<std::uint8_t>(value));
  return path;
}

}  // namespace vesk::job
