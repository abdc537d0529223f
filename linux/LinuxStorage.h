#pragma once

#include "platform/Storage.h"

// The entry to the Linux binding: the one header of linux/ that the layers above it include.
namespace platform {

/// The machine's storage.
Storage& linuxStorage();

/// Installs the machine's storage unless a storage is installed already.
void installLinuxStorage();

}  // namespace platform
