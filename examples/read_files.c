/* Lists the root directory of the first device that holds a file system and
 * prints each file's content.
 *
 *   read_files [PORT TYPE]
 */
#include <string.h>

#include "common.h"
#include "find_device.h"

static unsigned char state[VESK_STATE_BUFFER_SIZE];
/* The largest file: 256 pages of 28 bytes, and a special file's 8 extra bytes. */
static unsigned char content[256 * 28 + 8];

/* A device with a file system: a memory kind that holds one, and a root that lists. */
static int holds_files(int session, unsigned char *state, int kind) {
  unsigned char entry[VESK_FILE_ENTRY_SIZE];
  return kind >= 1 && kind != 9 && LkFirstFile(session, state, entry) >= 0;
}

int main(int argc, char **argv) {
  int session = start_session(argc, argv);
  unsigned char entry[VESK_FILE_ENTRY_SIZE];
  char rom[17];
  short r;
  if (!find_device(session, state, holds_files)) {
    fprintf(stderr, "no device with a file system on this port\n");
    return 1;
  }
  rom_text(session, state, rom);
  printf("files of %s:\n", rom);
  for (r = LkFirstFile(session, state, entry); r > 0;) {
    unsigned char file[VESK_FILE_ENTRY_SIZE] = {0};
    short handle, length;
    memcpy(file, entry, 5); /* name and extension */
    if (entry[4] != 127) {
      handle = LkOpenFile(session, state, file);
      if (handle < 0) FAIL_FS("opening a file", handle);
      length = LkReadFile(session, state, handle, content, (short)sizeof content);
      LkCloseFile(session, state, handle);
      if (length < 0) FAIL_FS("reading a file", length);
      printf("  %.4s.%d  %d bytes: %.*s\n", (const char *)entry, entry[4], length, length, (const char *)content);
    } else {
      printf("  %.4s/  a directory\n", (const char *)entry);
    }
    r = LkNextFile(session, state, entry);
    if (r == VESK_FS_ENTRY_FOUND) break; /* the listing started over */
  }
  if (r < 0) FAIL_FS("listing the root", r);
  LkEndSession(session);
  return 0;
}
