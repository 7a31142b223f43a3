/* Finding a device of the memory kinds an example works on. */
#ifndef EXAMPLES_FIND_DEVICE_H
#define EXAMPLES_FIND_DEVICE_H

#include "common.h"

/* The first device that `wanted` accepts, given its memory kind (GetFamilySpec's
 * byte) while it is the current device; it stays current. 0 when there is none. */
static int find_device(int session, unsigned char *state, int (*wanted)(int session, unsigned char *state, int kind)) {
  unsigned char spec[VESK_FAMILY_SPEC_SIZE];
  short found;
  for (found = LkFirst(session, state); found > 0; found = LkNext(session, state)) {
    if (GetFamilySpec(session, state, spec) == VESK_OK && wanted(session, state, spec[VESK_FAMILY_SPEC_MEMORY_KIND])) return 1;
  }
  if (found < 0) FAIL_BUS("searching the bus", found);
  return 0;
}

#endif
