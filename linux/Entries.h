#pragma once

#include <string>

#include "linux/Volumes.h"
#include "platform/Storage.h"

// The entries of a Linux machine: found with statx of the whole path, never following a final
// symbolic link.
namespace linuxos::entries {

/// What is at the path, with the volume that holds it, which is noted as the volume's latest
/// entry so that the volume is probed through it.
platform::EntryInfo statEntry(const std::string& path, Volumes* volumes);

/// Whether a node can be found for the entry at the path.
status_t openNode(const std::string& path);

/// Follows symbolic links at the end of the path, as the kernel's calls that follow them do,
/// into a path whose last name is no link: the path itself when it names none. At most
/// kMaxLinks links are followed (then the errno form of ELOOP); a link to nothing gives
/// B_ENTRY_NOT_FOUND.
status_t followLink(const std::string& path, std::string* target);

/// The number of links that followLink follows at most, as the kernel's own limit on a path.
constexpr int kMaxLinks = 40;

}  // namespace linuxos::entries
