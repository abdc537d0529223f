#pragma once

#include "platform/Export.h"
#include "platform/SupportDefs.h"

// The statuses that the library gives. Platform errors are negative; the system's own result
// codes are small positive numbers, so they never collide; platform::strerror gives the text of
// each.
//
// Calls that list, read or change the attributes of a file may give, besides the codes that
// their own comments name, the errors of reaching the file: B_ENTRY_GONE for a file removed
// since its entry was set, B_BUSY for one that kept being replaced or changed while it was read,
// B_NO_MEMORY, and the status of the kernel's errno, such as B_PERMISSION_DENIED, B_IO_ERROR or
// B_ERRNO_ERROR_BASE + E2BIG (more names than the kernel hands out).

constexpr status_t B_OK = 0;

constexpr status_t B_GENERAL_ERROR_BASE = INT32_MIN;
constexpr status_t B_NO_MEMORY = B_GENERAL_ERROR_BASE + 0;
constexpr status_t B_IO_ERROR = B_GENERAL_ERROR_BASE + 1;
constexpr status_t B_PERMISSION_DENIED = B_GENERAL_ERROR_BASE + 2;
constexpr status_t B_BAD_INDEX = B_GENERAL_ERROR_BASE + 3;
constexpr status_t B_BAD_TYPE = B_GENERAL_ERROR_BASE + 4;
/// An argument that the call cannot take: a null pointer, a name that no attribute can have.
constexpr status_t B_BAD_VALUE = B_GENERAL_ERROR_BASE + 5;
constexpr status_t B_MISMATCHED_VALUES = B_GENERAL_ERROR_BASE + 6;
constexpr status_t B_NAME_NOT_FOUND = B_GENERAL_ERROR_BASE + 7;
/// An attribute of that name exists already (EEXIST).
constexpr status_t B_NAME_IN_USE = B_GENERAL_ERROR_BASE + 8;
constexpr status_t B_TIMED_OUT = B_GENERAL_ERROR_BASE + 9;
constexpr status_t B_INTERRUPTED = B_GENERAL_ERROR_BASE + 10;
constexpr status_t B_WOULD_BLOCK = B_GENERAL_ERROR_BASE + 11;
constexpr status_t B_CANCELED = B_GENERAL_ERROR_BASE + 12;
/// An object that was never set up or was unset.
constexpr status_t B_NO_INIT = B_GENERAL_ERROR_BASE + 13;
/// A file that kept being replaced or changed while it was read, or EBUSY.
constexpr status_t B_BUSY = B_GENERAL_ERROR_BASE + 14;
/// A change that the kernel refuses (EPERM), or a rename that involves a POSIX access list.
constexpr status_t B_NOT_ALLOWED = B_GENERAL_ERROR_BASE + 15;
/// An entry that a directory's read told of turned out to be another file, a mount point or
/// gone (Storage::listAttrs), or the calls on a path that is not set up did not tell their
/// outcome (Storage::fetchAttrAtPath), so that the caller sets the entry up from its path.
constexpr status_t B_ENTRY_NOT_CONFIRMED = B_GENERAL_ERROR_BASE + 16;
/// A call made while no storage is installed (platform/Storage.h): the program installs the
/// machine's with linuxos::installLinuxStorage() (linux/LinuxStorage.h) before it calls the
/// library.
constexpr status_t B_NO_STORAGE = B_GENERAL_ERROR_BASE + 17;

constexpr status_t B_STORAGE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x6000;
/// EBADF.
constexpr status_t B_FILE_ERROR = B_STORAGE_ERROR_BASE + 0;
/// No file or directory at a path (ENOENT), no attribute of a name (ENODATA), or, from
/// BNode::GetNextAttrName, no name left.
constexpr status_t B_ENTRY_NOT_FOUND = B_STORAGE_ERROR_BASE + 3;

/// Errnos that have no named status become B_ERRNO_ERROR_BASE + errno.
constexpr status_t B_ERRNO_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x7000;

/// An entry that was there when it was set up and is gone since. It has the text of a missing
/// file but never equals B_ENTRY_NOT_FOUND, which ends a node's attribute names.
constexpr status_t B_ENTRY_GONE = B_ERRNO_ERROR_BASE + 2;

// The system's own result codes, which AttrFile gives.

/// The file's volume is read-only, or RenameAttr's rename was not allowed (B_NOT_ALLOWED).
constexpr int32_t kReadOnlyVolume = 1;
/// The file's volume has no extended attributes (such as /proc).
constexpr int32_t kNoAttributeSupport = 2;
/// Nothing is at the path, or RenameAttr's rename failed with B_FILE_ERROR.
constexpr int32_t kFileNotFound = 3;
/// The file names no MIME type, or one that is not valid, in its attribute BEOS:TYPE.
constexpr int32_t kInvalidMimeType = 4;

namespace platform {

/// The status that stands for an errno value; 0 gives B_OK, ENODATA B_ENTRY_NOT_FOUND.
SORV_EXPORT status_t statusFromErrno(int error);

/// The errno that a status stands for, the inverse of statusFromErrno; 0 for B_OK and for a
/// status that no errno stands for. B_ENTRY_NOT_FOUND gives ENOENT.
SORV_EXPORT int errnoOf(status_t status);

/// The message text of a status, 0 and the system's result codes included; never null. A code
/// that the library never gives reads "Unknown error".
SORV_EXPORT const char* strerror(status_t status);

}  // namespace platform
