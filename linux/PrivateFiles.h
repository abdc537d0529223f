#pragma once

#include <cstdint>
#include <string>

#include "platform/Errors.h"

// What a cache of the user's own needs of the machine beyond entries and attributes: directories
// and files that only their owner may read, who owns a file, whether the process may read one,
// where it works and what time it is.
namespace linuxos {

/// Makes the directory and each directory above it that is missing, each one it makes readable,
/// writable and searchable by its owner alone (0700); the ones that exist stay as they are.
/// B_OK when the directory is there afterwards.
status_t makePrivateDirectories(const std::string& path);

/// Makes an empty file readable and writable by its owner alone (0600) unless something is at
/// the path already; created tells which. A final symbolic link is never followed.
status_t makePrivateFile(const std::string& path, bool* created);

/// Removes the file at the path; B_ENTRY_NOT_FOUND when nothing is there.
status_t removeFile(const std::string& path);

/// What statx tells of a file that a command opens by its path: its owner, its size and whether
/// it is a regular file, a final symbolic link not followed.
struct FileOwner {
  uint32_t uid = 0;
  uint64_t size = 0;
  bool regular = false;
};
status_t fileOwner(const std::string& path, FileOwner* owner);

/// The effective user id of the process.
uint32_t effectiveUser();

/// Whether the process, by its effective ids, may read the entry at the path (faccessat with
/// R_OK), a final symbolic link not followed: B_OK, B_PERMISSION_DENIED, B_ENTRY_NOT_FOUND, or
/// another status of the errno.
status_t mayRead(const std::string& path);

/// The process's working directory as an absolute path.
status_t workingDirectory(std::string* path);

/// The time of day in nanoseconds since 1970, by the clock of the table of system calls.
int64_t realTimeNanoseconds();

}  // namespace linuxos
