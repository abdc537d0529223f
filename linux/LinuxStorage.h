#pragma once

#include "platform/Export.h"
#include "platform/Storage.h"

// The entry to the Linux binding: the machine's storage, which a program installs before it
// calls the library (the commands, the Python module at import and every other caller). The one
// header of linux/ that is installed.
namespace linuxos {

/// The machine's storage, for a caller that installs it with platform::setStorage, or wraps it.
SORV_EXPORT platform::Storage& linuxStorage();

/// Installs the machine's storage unless a storage is installed already, so that a storage that
/// the program installed before stays; every call after the first does nothing.
///
///     linuxos::installLinuxStorage();  // first thing in main()
SORV_EXPORT void installLinuxStorage();

}  // namespace linuxos
