/* Lists the devices of a port and their memory.
 *
 *   list_devices [PORT TYPE]
 */
#include "common.h"

/* Static storage starts it zeroed; the search and the calls on the device found all share this one
   buffer. */
static unsigned char state[VESK_STATE_BUFFER_SIZE];

/* Low byte first: bytes 0x20 0x01 give 0x0120, which is 288. */
static unsigned read_u16(const unsigned char *bytes) { return bytes[0] | (unsigned)bytes[1] << 8; }

int main(int argc, char **argv) {
  int session = start_session(argc, argv);
  unsigned char description[VESK_FAMILY_DESCRIPTION_SIZE];
  char rom[17];
  int count = 0;
  short found;
  for (found = LkFirst(session, state); found > 0; found = LkNext(session, state)) {
    short r = LkGetFamilySpec(session, state, description);
    rom_text(session, state, rom);
    /* Counted before the result is checked, so a device whose family is not in the table still
       enters the total. */
    ++count;
    if (r != VESK_OK) {
      printf("%s  family not in the table\n", rom);
      continue;
    }
    printf("%s  %u pages of %u bytes, memory kind %u: %s\n", rom, read_u16(description + VESK_DESCRIPTION_PAGE_COUNT),
           read_u16(description + VESK_DESCRIPTION_PAGE_LENGTH), read_u16(description + VESK_DESCRIPTION_MEMORY_KIND),
           (const char *)description + VESK_DESCRIPTION_TEXT);
  }
  /* The loop ends on 0 as well as on a negative result; only the negative one is a failure, and it
     exits before a total is printed. */
  if (found < 0) FAIL_BUS("searching the bus", found);
  printf("%d devices\n", count);
  LkEndSession(session);
  return 0;
}
