/* Prints the library's version text: a C program that only has the installed
 * header and library. */
#include <stdio.h>

#include <vesk32.h>

int main(void) {
  char version[VESK_VERSION_BUFFER_SIZE];
  if (Get_Version(version) <= 0) return 1;
  printf("%s\n", version);
  return 0;
}
