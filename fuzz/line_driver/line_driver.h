// The line driver of the memory-routine fuzzer: a port driver whose every answer
// comes from the fuzzer's input. The fuzzer hands it the input through the entry
// below, looked up by name in the loaded driver.
//
//   a slot (touch-bit, each bit of a touch-byte)  the master's bit ANDed with the
//                                                 next input bit, least significant
//                                                 bit of each input byte first
//   a reset                                       the next two input bits: 0 or 1
//                                                 presence (1), 2 no device (0),
//                                                 3 reset again (3)
//   program pulse, level hold, speed change       done at once, nothing consumed:
//                                                 no entry sleeps
//
// Once the input is used up, every slot reads the master's bit (a line left high)
// and every reset finds presence.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
typedef void (*LineFuzzFeedFunction)(const std::uint8_t* bits, std::size_t length);
}

inline constexpr char kLineFuzzFeedName[] = "LineFuzzFeed";
