/*
 * Wraps LkVantorCom, whose second argument chooses setting (0) or reading (1) and whose third is
 * the speed to set.
 */
#include "bus/speed.h"

#include "dispatch/vesk32.h"

namespace vesk {

namespace {
constexpr short kSetSpeed = 0;
constexpr short kReadSpeed = 1;
constexpr short kNormal = 0;
}  // namespace

bool PortAtOverdrive(std::int32_t session) { return LkVantorCom(session, kReadSpeed, 0) > 0; }

void SetNormalSpeed(std::int32_t session) { LkVantorCom(session, kSetSpeed, kNormal); }

}  // namespace vesk
