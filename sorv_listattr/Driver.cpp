#include "sorv_listattr/Driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/Startup.h"
#include "process/Threads.h"
#include "sorv_listattr/PathListing.h"
#include "sorv_listattr/PathVisitor.h"

namespace {

// Output that could not be written is a failure of its own, reported on standard error: the run
// then ends with -1, whatever it would have ended with.
bool outputFailed() {
  return sorv::process::outputFailed("sorv_listattr");
}

// Each thread keeps a directory open for the paths it lists, and the process the mount table.
constexpr unsigned int kFilesPerThread = 2;

// The number of threads that list: SORV_LISTATTR_THREADS when it holds a number from 1 to 1024,
// else as many as the processors this process may run on; never more than the paths or than
// the limit on open files leaves room for.
unsigned threadsFor(size_t paths) {
  unsigned threads = sorv::process::processorCount();
  if (const char* given = getenv("SORV_LISTATTR_THREADS"); given != nullptr) {
    sorv::process::parseThreadCount(given, &threads);
  }
  if (threads > paths) {
    threads = unsigned(paths);
  }
  unsigned room = sorv::process::threadsForOpenFiles(kFilesPerThread);
  return threads < room ? threads : room;
}

// The paths one after the other, each set up only once the one before it is printed, for when
// there is no memory for the queue.
int listOneByOne(char** paths, size_t count, bool named, bool* failed) {
  sorv::listattr::ListedPath listed;
  for (size_t i = 0; i < count; ++i) {
    sorv::listattr::listPath(paths[i], &listed);
    if (int end = sorv::listattr::printPath(paths[i], named, listed, failed); end != 0) {
      return end;
    }
  }
  return 0;
}

}  // namespace

void print_usage_and_die() {
  printf("usage: sorv_listattr 'filename' ['filename' ...]\n");
  outputFailed();
  exit(-1);
}

int listattr_main(int argc, char** argv) {
  sorv::process::bufferOutput();
  if (argc < 2) {
    print_usage_and_die();
  }
  char** paths = argv + 1;
  size_t count = size_t(argc - 1);
  bool named = argc > 2;
  bool failed = false;
  int end = 0;
  unsigned threads = threadsFor(count);
  if (threads > 1) {
    sorv::process::setThreadStackSize(sorv::process::kListingThreadStack);
  }
  if (!sorv::listattr::listInOrder(paths, count, named, threads, &end, &failed)) {
    end = listOneByOne(paths, count, named, &failed);
  }
  if (end != 0) {
    exit(outputFailed() ? -1 : end);
  }
  if (outputFailed()) {
    return -1;
  }
  return failed ? 1 : 0;
}
