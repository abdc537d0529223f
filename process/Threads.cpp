/*
 * Reads and bounds a number of threads, works out how many fit the limit on open files, and starts
 * them, taking the machine's figures from linuxos::limits. setThreadStackSize counts only for
 * threads started later, so it has to come before startThreads.
 */
#include "process/Threads.h"

#include <cstdint>
#include <new>
#include <system_error>

#include "linux/ProcessLimits.h"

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
  return linuxos::limits::processorCount();
}

void setThreadStackSize(size_t bytes) {
  linuxos::limits::setDefaultThreadStack(bytes);
}

size_t openFilesRoom() {
  size_t limit = linuxos::limits::openFilesLimit();
  if (limit == SIZE_MAX) {
    return SIZE_MAX;
  }
  // Room for the standard streams, the mount table and a few more.
  constexpr size_t kKept = 16;
  return limit <= kKept ? 0 : limit - kKept;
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
  // With a limit of 1024 the room is 1008, so 3 files per thread give 336 threads; 2000 per thread
  // give 0, which is raised to 1.
  return threads < 1 ? 1 : threads > ~0u ? ~0u : unsigned(threads);
}

void startThreads(std::vector<std::thread>* threads, unsigned int count,
                  const std::function<void()>& body) noexcept {
  // Threads started before a failure stay in the vector, and the caller has to join them:
  // destroying a joinable std::thread ends the process.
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
