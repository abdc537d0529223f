#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace sorv::process {

/// The most threads a command lists on: more only wait on each other.
constexpr unsigned int kMaxThreads = 1024;

/// Reads a number of threads given by the user: decimal digits alone, from 1 to kMaxThreads.
bool parseThreadCount(std::string_view text, unsigned int* threads);

/// The number of processors this process may run on, as its affinity mask allows; at least 1.
unsigned int processorCount();

/// The stack of a thread that lists attributes, which needs little: a small one per thread
/// leaves the address space to data.
constexpr size_t kListingThreadStack = 512 << 10;

/// Makes the threads that the process starts from now on get a stack of this many bytes rather
/// than the stack limit's size, which is 8 MiB of address space per thread by default.
void setThreadStackSize(size_t bytes);

/// How many files the process may open beyond the standard streams and the few that the
/// machine's storage keeps, by the limit on open files; SIZE_MAX when there is no limit.
size_t openFilesRoom();

/// How many more threads fit the limit on open files, when each keeps this many open.
unsigned int threadsForOpenFiles(unsigned int perThread);

/// Starts up to `count` threads that run `body`, added to `threads`. A thread that cannot be
/// made (no memory, the process limit) is left out: the ones started, or none, still do the work.
void startThreads(std::vector<std::thread>* threads, unsigned int count,
                  const std::function<void()>& body) noexcept;

}  // namespace sorv::process
