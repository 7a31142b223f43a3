/* Writes a file to the first EPROM device of a port in a program job: the job
 * collects the writes (a file system first, when the device has none) and programs
 * them in one pass. Every device on the port must be an EPROM device.
 *
 *   write_in_job [PORT TYPE]
 */
#include <string.h>

#include "common.h"
#include "find_device.h"

/* Program jobs need the state buffer with its job area. */
static unsigned char state[VESK_STATE_BUFFER_SIZE_WITH_JOBS];

static int is_eprom(int session, unsigned char *state, int kind) {
  (void)session;
  (void)state;
  return kind >= 2 && kind <= 4;
}

int main(int argc, char **argv) {
  static const char text[] = "written in one program pass";
  int session = start_session(argc, argv);
  unsigned char entry[VESK_FILE_ENTRY_SIZE] = {'N', 'O', 'T', 'E', 1};
  unsigned char listed[VESK_FILE_ENTRY_SIZE];
  short allowance = 0, handle, r;
  char rom[17];
  if (!find_device(session, state, is_eprom)) {
    fprintf(stderr, "no EPROM device on this port\n");
    return 1;
  }
  rom_text(session, state, rom);
  r = LkCreateProgramJob(session, state);
  if (r == VESK_BUS_NOT_ALLOWED) FAIL_BUS("opening a program job", r);
  if (r < 0) FAIL_FS("opening a program job", r);
  /* A blank device has no file system yet: the job formats it first. */
  r = LkFirstFile(session, state, listed);
  if (r == VESK_FS_DAMAGED) {
    r = LkFormat(session, state);
    if (r < 0) FAIL_FS("formatting in the job", r);
  } else if (r < 0) {
    FAIL_FS("listing the root", r);
  }
  handle = LkCreateFile(session, state, &allowance, entry);
  if (handle < 0) FAIL_FS("making NOTE.1", handle);
  r = LkWriteFile(session, state, handle, (unsigned char *)text, (short)strlen(text));
  if (r < 0) FAIL_FS("writing NOTE.1", r);
  r = LkDoProgramJob(session, state);
  if (r < 0) FAIL_FS("programming the job", r);
  printf("%s: NOTE.1 programmed (%d bytes)\n", rom, (int)strlen(text));
  LkEndSession(session);
  return 0;
}
