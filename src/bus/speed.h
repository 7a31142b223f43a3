// The port speed as the bus layer sees it. Every reader of the speed goes through
// PortAtOverdrive, so that one rule decides what a driver's answer means.
#pragma once

#include <cstdint>

namespace vesk {

// Reads the speed with LkVantorCom(session, 1, 0). A result above 0 means
// overdrive; 0, and every negative result (an error, or -3 when the driver has no
// LkVantorCom), means normal speed.
bool PortAtOverdrive(std::int32_t session);
// Sets normal speed with LkVantorCom(session, 0, 0); the result is not looked at.
void SetNormalSpeed(std::int32_t session);

}  // namespace vesk
