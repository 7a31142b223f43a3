// The exported port driver entries, made from the driver table's slot list
// (dispatch/driver_table.h): a driver names the slot, the C++ function that does
// the work and the result the entry gives when the work throws, and the export is
// written from the slot's own function type, behind the one exception barrier
// (entry_barrier.h). The file of exports names the driver's faults record first:
//
//   using EntryFaults = vsim::EntryFaults;
//   VESK_DRIVER_ENTRY(LkTouchByte, 2, vsim::entry::TouchByte, kNoSession)
//
// The number is the slot's number of arguments (the preprocessor cannot count the
// parameters of a type); a wrong one, or a name that is no slot, fails to compile.
#pragma once

#include <cstddef>
#include <tuple>

#include "common/entry_barrier.h"
#include "dispatch/driver_table.h"
#include "driver_export.h"

namespace vdrv::shim {

template <class Function>
struct Signature;
template <class R, class... Args>
struct Signature<R(VESK_API*)(Args...)> {
  using Result = R;
  using Arguments = std::tuple<Args...>;
  static constexpr std::size_t kArity = sizeof...(Args);
};

template <vesk::Slot S>
using SlotSignature = Signature<vesk::SlotFunction<S>>;
template <vesk::Slot S>
using Result = typename SlotSignature<S>::Result;
template <vesk::Slot S, std::size_t I>
using Argument = std::tuple_element_t<I, typename SlotSignature<S>::Arguments>;

}  // namespace vdrv::shim

#define VDRV_SLOT_RESULT(name) ::vdrv::shim::Result<::vesk::Slot::name>
#define VDRV_SLOT_ARG(name, i) ::vdrv::shim::Argument<::vesk::Slot::name, i>
#define VDRV_SLOT_BODY(name, arity, failure, call)                                                      \
  {                                                                                              \
    static_assert(::vdrv::shim::SlotSignature<::vesk::Slot::name>::kArity == arity, \
                  #name ": the driver table gives this entry another number of arguments");     \
    return ::vdrv::Guarded<EntryFaults, VDRV_SLOT_RESULT(name)>(failure,                                      \
                                                   [&]() -> VDRV_SLOT_RESULT(name) { return call; }); \
  }

#define VDRV_ENTRY_1(name, impl, failure) \
  VESK_DRIVER_EXPORT VDRV_SLOT_RESULT(name) VESK_API name(VDRV_SLOT_ARG(name, 0) a0) \
      VDRV_SLOT_BODY(name, 1, failure, impl(a0))
#define VDRV_ENTRY_2(name, impl, failure)                                                            \
  VESK_DRIVER_EXPORT VDRV_SLOT_RESULT(name) VESK_API name(VDRV_SLOT_ARG(name, 0) a0, VDRV_SLOT_ARG(name, 1) a1) \
      VDRV_SLOT_BODY(name, 2, failure, impl(a0, a1))
#define VDRV_ENTRY_3(name, impl, failure)                                                     \
  VESK_DRIVER_EXPORT VDRV_SLOT_RESULT(name) VESK_API name(                                    \
      VDRV_SLOT_ARG(name, 0) a0, VDRV_SLOT_ARG(name, 1) a1, VDRV_SLOT_ARG(name, 2) a2)        \
      VDRV_SLOT_BODY(name, 3, failure, impl(a0, a1, a2))
#define VDRV_ENTRY_4(name, impl, failure)                                                     \
  VESK_DRIVER_EXPORT VDRV_SLOT_RESULT(name) VESK_API name(                                    \
      VDRV_SLOT_ARG(name, 0) a0, VDRV_SLOT_ARG(name, 1) a1, VDRV_SLOT_ARG(name, 2) a2,        \
      VDRV_SLOT_ARG(name, 3) a3) VDRV_SLOT_BODY(name, 4, failure, impl(a0, a1, a2, a3))
#define VDRV_ENTRY_5(name, impl, failure)                                                     \
  VESK_DRIVER_EXPORT VDRV_SLOT_RESULT(name) VESK_API name(                                    \
      VDRV_SLOT_ARG(name, 0) a0, VDRV_SLOT_ARG(name, 1) a1, VDRV_SLOT_ARG(name, 2) a2,        \
      VDRV_SLOT_ARG(name, 3) a3, VDRV_SLOT_ARG(name, 4) a4)                                   \
      VDRV_SLOT_BODY(name, 5, failure, impl(a0, a1, a2, a3, a4))

#define VESK_DRIVER_ENTRY(name, arity, impl, failure) VDRV_ENTRY_##arity(name, impl, failure)
