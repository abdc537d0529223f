#pragma once

namespace platform {

/// The number of processors this process may run on, as its affinity mask allows; at least 1.
unsigned int processorCount();

}  // namespace platform
