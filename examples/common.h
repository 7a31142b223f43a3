/* What the three examples share: the port from the command line (or the default
 * port of the settings), the session start, and a failure reported by the
 * result's name and sentence from the header's tables. */
#ifndef EXAMPLES_COMMON_H
#define EXAMPLES_COMMON_H

#include <stdio.h>
#include <stdlib.h>

#include <vesk32.h>

struct result_text {
  int code;
  const char *name;
  const char *sentence;
};

#define RESULT_ROW(name, sentence) {name, #name, sentence},
static const struct result_text bus_results[] = {VESK_BUS_RESULTS(RESULT_ROW)};
static const struct result_text fs_results[] = {VESK_FS_RESULTS(RESULT_ROW)};

/* Prints "what failed (NAME, result N): sentence" and ends the program. */
static void fail(const char *what, int result, const struct result_text *table, size_t rows) {
  size_t i;
  for (i = 0; i < rows; ++i) {
    if (table[i].code == result) {
      fprintf(stderr, "%s failed (%s, result %d): %s\n", what, table[i].name, result, table[i].sentence);
      exit(1);
    }
  }
  fprintf(stderr, "%s failed (result %d)\n", what, result);
  exit(1);
}
#define FAIL_BUS(what, result) fail(what, result, bus_results, sizeof bus_results / sizeof bus_results[0])
#define FAIL_FS(what, result) fail(what, result, fs_results, sizeof fs_results / sizeof fs_results[0])

/* A session on the port of argv[1] and argv[2] (port number, port type), or on the
 * settings' default port. */
static int start_session(int argc, char **argv) {
  short number = 0, type = 0;
  int session;
  if (argc >= 3) {
    number = (short)atoi(argv[1]);
    type = (short)atoi(argv[2]);
  } else {
    LkReadDefaultPort(&number, &type);
  }
  session = LkExtendedStartSession(number, type, NULL);
  if (session < 0) FAIL_BUS("starting a session", session);
  return session;
}

/* The current device's ROM number as vesk prints it (16 hex digits). */
static void rom_text(int session, unsigned char *state, char text[17]) {
  short rom[VESK_ROM_BUFFER_ELEMENTS] = {0};
  int i;
  LkRom(session, state, rom);
  for (i = 0; i < VESK_ROM_BUFFER_ELEMENTS; ++i) sprintf(text + 2 * i, "%02X", rom[i] & 0xFF);
}

#endif
