/*
 * Declares calls that take and hand back directories as platform::DirectoryHandle, with results
 * written through pointer parameters and the outcome returned as a status_t or bool.
 */
#pragma once

#include <cstdint>
#include <string>

#include "platform/Directory.h"

// Directories as the walk reads them, for the machine's storage.
namespace linuxos::directories {

status_t workingDirectory(platform::DirectoryHandle* handle);
status_t duplicateDirectory(const platform::DirectoryHandle& directory,
                            platform::DirectoryHandle* copy);
// The device and inode numbers come back with the handle; the pair identifies the directory.
status_t openDirectory(const platform::DirectoryHandle& at, const std::string& name,
                       platform::DirectoryHandle* opened, uint64_t* device, uint64_t* inode);
status_t readDirectory(const platform::DirectoryHandle& directory,
                       platform::DirectoryBuffer* buffer, platform::DirectoryEntries* entries);
// Takes the bare descriptor and returns nothing, so a caller learns of no failed close.
void closeDirectory(int handle);
bool unshareWorkingDirectory();
bool enterDirectory(const platform::DirectoryHandle& directory);

}  // namespace linuxos::directories
