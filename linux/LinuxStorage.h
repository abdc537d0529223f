#pragma once

#include "platform/Storage.h"

// The entry to the Linux binding: the one header of linux/ that the layers above it include.
namespace linuxos {

/// The machine's storage.
platform::Storage& linuxStorage();

/// Installs the machine's storage unless a storage is installed already.
void installLinuxStorage();

}  // namespace linuxos
