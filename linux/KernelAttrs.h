#pragma once

#include <string>
#include <string_view>

#include "linux/Location.h"
#include "platform/Errors.h"

// The kernel's extended attributes of an entry, through the l*xattr calls or their forms on a
// directory handle: a final symbolic link is never followed, unless the location of a whole path
// asks to (Location::follow), and no file is ever opened. Lists and values that grow while they
// are read are read again, at most three times in all.
namespace linuxos::kernel {

/// The whole name list, names each ending in a NUL byte. A list longer than the kernel hands
/// out gives the errno form of E2BIG.
status_t listNames(const Location& entry, std::string* list);

/// The whole value; first is the size of the first try, which is all a small value needs.
status_t readValue(const Location& entry, const char* name, size_t first, std::string* value);

/// The same as a view into a buffer of the thread's own, valid until its next read.
status_t readValue(const Location& entry, const char* name, size_t first, std::string_view* value);

/// The same, with the errno of the call that failed, or 0: a missing attribute (ENODATA) and a
/// missing file (ENOENT) are both B_ENTRY_NOT_FOUND.
status_t readValue(const Location& entry, const char* name, size_t first, std::string_view* value,
                   int* error);

/// The number of value bytes, without reading them.
status_t valueSize(const Location& entry, const char* name, int64_t* size);

/// The same, with the errno of the call that failed, or 0.
status_t valueSize(const Location& entry, const char* name, int64_t* size, int* error);

/// Whether the name is among the entry's attributes (B_OK), absent (B_ENTRY_NOT_FOUND) or
/// cannot be found out (another error).
status_t exists(const Location& entry, const char* name);

/// Writes a value; create refuses to replace an existing one (B_NAME_IN_USE), also where the
/// file system ignores XATTR_CREATE.
status_t writeValue(const char* path, const char* name, std::string_view value, bool create);

status_t removeValue(const char* path, const char* name);

/// Writes a value at the location with the kernel's flags (0, XATTR_CREATE or XATTR_REPLACE) as
/// they are, nothing looked up first; 0, or the errno of the call.
int setValue(const Location& entry, const char* name, std::string_view value, int flags);

/// Removes a value at the location; 0, or the errno of the call.
int removeValue(const Location& entry, const char* name);

/// Writes a value under the kernel name to the entry of this name in the open directory (or in
/// the working directory for AT_FDCWD), replacing one of that name; a final symbolic link is
/// written, not followed. A missing entry gives B_ENTRY_NOT_FOUND.
status_t writeValueAt(int directory, const char* name, const char* kernelName,
                      std::string_view value);

}  // namespace linuxos::kernel
