// The library's sorv::get of one attribute, called in a loop, against the one lgetxattr that
// reads the same value: the least that the Python module's sorv.get costs, as it calls sorv::get.
// Prints the microseconds per call of each, the median of the rounds, taking turns.
//
// Usage: get_loop FILE NAME KERNEL_NAME CALLS ROUNDS

#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "linux/LinuxStorage.h"
#include "sorv/attributes.h"

namespace {

template <typename Call>
double microsecondsPerCall(long calls, Call call) {
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) {
    if (!call()) {
      fprintf(stderr, "get_loop: a call failed\n");
      exit(1);
    }
  }
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / double(calls);
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: get_loop FILE NAME KERNEL_NAME CALLS ROUNDS\n");
    return 2;
  }
  linuxos::installLinuxStorage();
  const char* path = argv[1];
  const char* name = argv[2];
  const char* kernelName = argv[3];
  long calls = atol(argv[4]);
  int rounds = atoi(argv[5]);
  std::vector<double> library;
  std::vector<double> kernel;
  for (int round = 0; round < rounds; ++round) {
    library.push_back(microsecondsPerCall(calls, [&] { return bool(sorv::get(path, name)); }));
    kernel.push_back(microsecondsPerCall(calls, [&] {
      char value[64];
      return lgetxattr(path, kernelName, value, sizeof value) >= 0;
    }));
  }
  printf("%.3f %.3f\n", median(library), median(kernel));
  return 0;
}
