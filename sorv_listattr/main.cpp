/*
 * Checks that there is enough memory to start, installs the Linux storage, and only then runs the
 * command on its arguments.
 */
#include <cstdio>

#include "linux/LinuxStorage.h"
#include "platform/Errors.h"
#include "process/Startup.h"
#include "sorv_listattr/Driver.h"

int main(int argc, char** argv) {
  if (!sorv::process::enoughMemoryToStart()) {
    fprintf(stderr, "sorv_listattr: %s\n", platform::strerror(B_NO_MEMORY));
    return 1;
  }
  platform::setStorage(&linuxos::linuxStorage());
  return listattr_main(argc, argv);
}
