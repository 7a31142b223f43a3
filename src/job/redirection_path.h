// The order in which the bits of a redirection byte are programmed. The byte goes
// from its current value to the target one bit at a time, and every value on the way
// names a page: where power is lost, the device shows that page as the redirected
// page's content. A path is safe when every value on the way names a blank page (one
// that holds nothing and stays so): readers take a redirection to a blank page for one
// whose programming did not complete, and read the page itself.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vesk::job {

// The values from `from` (exclusive) to `to` (inclusive), one more bit each, such that
// every value before `to` satisfies `blank`; empty when there is none, or when `to`
// does not contain every bit of `from`. `from` == `to` gives an empty path as well.
std::vector<std::uint8_t> SafeRedirectionPath(std::uint8_t from, std::uint8_t to,
                                              const std::function<bool(unsigned)>& blank);

}  // namespace vesk::job
