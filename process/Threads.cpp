#include "process/Threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <new>
#include <system_error>

namespace sorv::process {

bool parseThreadCount(std::string_view text, unsigned int* threads) {
  // Five digits hold every count up to the bound, so the sum below cannot overflow.
  if (text.empty() || text.size() > 5) {
    return false;
  }
  unsigned int count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    count = count * 10 + unsigned(c - '0');
  }
  if (count < 1 || count > kMaxThreads) {
    return false;
  }
  *threads = count;
  return true;
}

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

void setThreadStackSize(size_t bytes) {
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) {
    return;
  }
  if (pthread_attr_setstacksize(&attributes, bytes) == 0) {
    pthread_setattr_default_np(&attributes);
  }
  pthread_attr_destroy(&attributes);
}

size_t openFilesRoom() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return SIZE_MAX;
  }
  // Room for the standard streams, the mount table and a few more.
  constexpr rlim_t kKept = 16;
  if (limit.rlim_cur <= kKept) {
    return 0;
  }
  rlim_t room = limit.rlim_cur - kKept;
  return room > SIZE_MAX ? SIZE_MAX : size_t(room);
}

unsigned int threadsForOpenFiles(unsigned int perThread) {
  size_t room = openFilesRoom();
  if (room == SIZE_MAX) {
    return ~0u;
  }
  if (room == 0 || perThread == 0) {
    return 1;
  }
  size_t threads = room / perThread;
  return threads < 1 ? 1 : threads > ~0u ? ~0u : unsigned(threads);
}

void startThreads(std::vector<std::thread>* threads, unsigned int count,
                  const std::function<void()>& body) noexcept {
  try {
    threads->reserve(threads->size() + count);
    for (unsigned int i = 0; i < count; ++i) {
      threads->emplace_back(body);
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace sorv::process
