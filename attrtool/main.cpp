/*
 * Passes the command line to attrtool_main, unless the memory check fails first and ends the
 * process with 1.
 */
#include <cstdio>

#include "attrtool/Tool.h"
#include "platform/Errors.h"
#include "platform/Terminal.h"

int main(int argc, char** argv) {
  if (!platform::enoughMemoryToStart()) {
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    return 1;
  }
  return attrtool_main(argc, argv);
}
