// The library's own routine for each Generic slot of the DriverTable, handed to the
// loader at attach and installed by it when a port driver lacks the entry. Each
// routine has exactly the C type of its slot: Routine<S> accepts nothing else, so a
// mismatch does not compile.
#include "bus/block_exchange.h"
#include "bus/page_read.h"
#include "bus/page_write.h"
#include "bus/programming.h"
#include "bus/search.h"
#include "bus/selection.h"
#include "dispatch/driver_table.h"
#include "library/composition.h"

namespace vesk {

namespace {

template <Slot S>
void* Routine(SlotFunction<S> routine) {
  return reinterpret_cast<void*>(routine);
}

void* GenericRoutineOf(Slot slot) {
  switch (slot) {
    case Slot::LkFirst: return Routine<Slot::LkFirst>(&generic::First);
    case Slot::LkNext: return Routine<Slot::LkNext>(&generic::Next);
    case Slot::LkSearch: return Routine<Slot::LkSearch>(&generic::Search);
    case Slot::LkAccess: return Routine<Slot::LkAccess>(&generic::Access);
    case Slot::LkOverAccess: return Routine<Slot::LkOverAccess>(&generic::OverAccess);
    case Slot::LkStrongAccess: return Routine<Slot::LkStrongAccess>(&generic::StrongAccess);
    case Slot::LkStrongAlarmAccess: return Routine<Slot::LkStrongAlarmAccess>(&generic::StrongAlarmAccess);
    case Slot::LkRom: return Routine<Slot::LkRom>(&generic::Rom);
    case Slot::LkFirstAlarm: return Routine<Slot::LkFirstAlarm>(&generic::FirstAlarm);
    case Slot::LkNextAlarm: return Routine<Slot::LkNextAlarm>(&generic::NextAlarm);
    case Slot::LkFamilySearchSetup: return Routine<Slot::LkFamilySearchSetup>(&generic::FamilySearchSetup);
    case Slot::LkSkipFamily: return Routine<Slot::LkSkipFamily>(&generic::SkipFamily);
    case Slot::LkAutoOverDrive: return Routine<Slot::LkAutoOverDrive>(&generic::AutoOverDrive);
    case Slot::LkBlockIO: return Routine<Slot::LkBlockIO>(&generic::BlockIO);
    case Slot::LkBlockStream: return Routine<Slot::LkBlockStream>(&generic::BlockStream);
    case Slot::LkReadPacket: return Routine<Slot::LkReadPacket>(&generic::ReadPacket);
    case Slot::LkWritePacket: return Routine<Slot::LkWritePacket>(&generic::WritePacket);
    case Slot::LkExtendedReadPage: return Routine<Slot::LkExtendedReadPage>(&generic::ExtendedReadPage);
    case Slot::LkProgramByte: return Routine<Slot::LkProgramByte>(&generic::ProgramByte);
    case Slot::LkProgramBlock: return Routine<Slot::LkProgramBlock>(&generic::ProgramBlock);

    default: return nullptr;  // Required and Empty slots have no generic routine.
  }
}

DriverTable BuildGenericRoutines() {
  DriverTable table{};
  for (int slot = 0; slot < kSlotCount; ++slot) table.slots[slot] = GenericRoutineOf(static_cast<Slot>(slot));
  return table;
}

}  // namespace

const DriverTable& GenericRoutines() {
  static const DriverTable table = BuildGenericRoutines();
  return table;
}

}  // namespace vesk
