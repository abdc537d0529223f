/*
 * Checks for enough memory, then leaves the arguments and the exit code to listattr_main.
 */
#include <cstdio>

#include "app/Driver.h"
#include "platform/Errors.h"
#include "platform/Terminal.h"

int main(int argc, char** argv) {
  if (!platform::enoughMemoryToStart()) {
    fprintf(stderr, "sorv_listattr: %s\n", platform::strerror(B_NO_MEMORY));
    return 1;
  }
  return listattr_main(argc, argv);
}
