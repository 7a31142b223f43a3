#include "fs/core/read_only_call.h"

namespace vesk::fs {
namespace {
// Per thread, so that a call on one thread never lends its licence to another's.
thread_local int t_openCalls = 0;
}  // namespace

ReadOnlyCall::ReadOnlyCall() { ++t_openCalls; }
ReadOnlyCall::~ReadOnlyCall() { --t_openCalls; }

bool InReadOnlyCall() { return t_openCalls > 0; }

}  // namespace vesk::fs
