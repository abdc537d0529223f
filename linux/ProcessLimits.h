#pragma once

#include <cstddef>

// What the kernel tells and sets of the process's threads and open files, for process/, the
// commands' own setup of the process: the other header of linux/ that a layer above includes.
namespace linuxos::limits {

/// The number of processors this process may run on, as its affinity mask allows, else the
/// number online; at least 1.
unsigned int processorCount();

/// The soft limit on open files; SIZE_MAX when there is none or it cannot be read.
size_t openFilesLimit();

/// Makes the threads that the process starts from now on get a stack of this many bytes.
void setDefaultThreadStack(size_t bytes);

}  // namespace linuxos::limits
