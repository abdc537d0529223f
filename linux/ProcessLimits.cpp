#include "linux/ProcessLimits.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

namespace linuxos::limits {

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

size_t openFilesLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > SIZE_MAX) {
    return SIZE_MAX;
  }
  return size_t(limit.rlim_cur);
}

void setDefaultThreadStack(size_t bytes) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's pthread_create refuses a default stack below about 1 MiB with EINVAL, so
  // that every walk would stay on one thread and its threads would go untested under it.
  (void)bytes;
  return;
#endif
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) {
    return;
  }
  if (pthread_attr_setstacksize(&attributes, bytes) == 0) {
    pthread_setattr_default_np(&attributes);
  }
  pthread_attr_destroy(&attributes);
}

}  // namespace linuxos::limits
