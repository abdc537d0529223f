#pragma once

#include <string>

#include "linux/Volumes.h"
#include "platform/Storage.h"

// The entries of a Linux machine: found with statx of the whole path, never following a final
// symbolic link.
namespace platform::entries {

/// What is at the path, with the volume that holds it, which is noted as the volume's latest
/// entry so that the volume is probed through it.
EntryInfo statEntry(const std::string& path, Volumes* volumes);

/// Whether a node can be found for the entry at the path.
status_t openNode(const std::string& path);

}  // namespace platform::entries
