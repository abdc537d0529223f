#pragma once

#include <cstdint>
#include <string>

#include "platform/Directory.h"

// Directories as the walk reads them, for the machine's storage.
namespace platform::directories {

status_t workingDirectory(DirectoryHandle* handle);
status_t duplicateDirectory(const DirectoryHandle& directory, DirectoryHandle* copy);
status_t openDirectory(const DirectoryHandle& at, const std::string& name, DirectoryHandle* opened,
                       uint64_t* device, uint64_t* inode);
status_t readDirectory(const DirectoryHandle& directory, DirectoryBuffer* buffer,
                       DirectoryEntries* entries);
void closeDirectory(int handle);
bool unshareWorkingDirectory();
bool enterDirectory(const DirectoryHandle& directory);

}  // namespace platform::directories
