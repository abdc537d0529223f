#include "process/Startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Storage.h"

namespace sorv::process {

bool enoughMemoryToStart() {
  // Far more than that room: where this much cannot be found, the room was not found either.
  void* probe = malloc(1 << 20);
  free(probe);
  return probe != nullptr;
}

void bufferOutput() {
  static char buffer[1 << 16];
  if (!platform::storage().isTerminal(1)) {
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
}

bool outputFailed(const char* command) {
  errno = 0;
  if (fflush(stdout) == 0 && !ferror(stdout)) {
    return false;
  }
  fprintf(stderr, "%s: write error: %s\n", command,
          errno != 0 ? strerror(errno) : "output could not be written");
  return true;
}

}  // namespace sorv::process
