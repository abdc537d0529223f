/*
 * Starts the tool: it checks for enough memory, then sets the Linux storage before attrtool_main
 * runs a command.
 */
#include <cstdio>

#include "linux/LinuxStorage.h"
#include "platform/Errors.h"
#include "process/Startup.h"
#include "sorv_attr/Tool.h"

int main(int argc, char** argv) {
  if (!sorv::process::enoughMemoryToStart()) {
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    return 1;
  }
  platform::setStorage(&linuxos::linuxStorage());
  return attrtool_main(argc, argv);
}
