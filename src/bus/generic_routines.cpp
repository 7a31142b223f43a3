// The library's own routine for each Generic slot of the DriverTable, installed by
// the loader when a port driver lacks the entry. Each routine has exactly the C
// type of its slot: Routine<S> accepts nothing else, so a mismatch does not compile.
#include "bus/block_exchange.h"
#include "bus/page_read.h"
#include "bus/page_write.h"
#include "bus/programming.h"
#include "bus/search.h"
#include "bus/selection.h"
#include "dispatch/driver_table.h"

namespace vesk {

namespace {

template <Slot S>
void* Routine(SlotFunction<S> routine) {
  return reinterpret_cast<void*>(routine);
}

}  // namespace

void* GenericRoutine(Slot slot) {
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

    // Memory routines: one line each, filled in as they are built, e.g.
    //   case Slot::LkReadPacket: return Routine<Slot::LkReadPacket>(&generic::ReadPacket);
    // Until then the slot stays empty and its forwarder answers "not loaded".
    case Slot::LkReadPacket: return Routine<Slot::LkReadPacket>(&generic::ReadPacket);
    case Slot::LkWritePacket: return Routine<Slot::LkWritePacket>(&generic::WritePacket);
    case Slot::LkExtendedReadPage: return Routine<Slot::LkExtendedReadPage>(&generic::ExtendedReadPage);
    case Slot::LkProgramByte: return Routine<Slot::LkProgramByte>(&generic::ProgramByte);
    case Slot::LkProgramBlock: return Routine<Slot::LkProgramBlock>(&generic::ProgramBlock);

    default: return nullptr;  // Required and Empty slots have no generic routine.
  }
}

}  // namespace vesk
