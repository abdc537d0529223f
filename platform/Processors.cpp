/*
 * Counts the processors set in the affinity mask, falling back to those online and then to 1 when
 * the system gives no count.
 */
#include "platform/Processors.h"

#include <sched.h>
#include <unistd.h>

namespace platform {

unsigned int processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) {
      return unsigned(count);
    }
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? unsigned(online) : 1;
}

}  // namespace platform
