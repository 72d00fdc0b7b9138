// modhost wav: placeholder until the WAV conversion command lands.
#include <stdio.h>

#include "commands.h"

int cmd_wav(int, char **) {
  fputs("modhost wav: not available yet\n", stderr);
  return 1;
}
