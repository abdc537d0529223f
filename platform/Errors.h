#pragma once

#include "platform/Export.h"
#include "platform/SupportDefs.h"

constexpr status_t B_OK = 0;

constexpr status_t B_GENERAL_ERROR_BASE = INT32_MIN;
constexpr status_t B_NO_MEMORY = B_GENERAL_ERROR_BASE + 0;
constexpr status_t B_IO_ERROR = B_GENERAL_ERROR_BASE + 1;
constexpr status_t B_PERMISSION_DENIED = B_GENERAL_ERROR_BASE + 2;
constexpr status_t B_BAD_INDEX = B_GENERAL_ERROR_BASE + 3;
constexpr status_t B_BAD_TYPE = B_GENERAL_ERROR_BASE + 4;
constexpr status_t B_BAD_VALUE = B_GENERAL_ERROR_BASE + 5;
constexpr status_t B_MISMATCHED_VALUES = B_GENERAL_ERROR_BASE + 6;
constexpr status_t B_NAME_NOT_FOUND = B_GENERAL_ERROR_BASE + 7;
constexpr status_t B_NAME_IN_USE = B_GENERAL_ERROR_BASE + 8;
constexpr status_t B_TIMED_OUT = B_GENERAL_ERROR_BASE + 9;
constexpr status_t B_INTERRUPTED = B_GENERAL_ERROR_BASE + 10;
constexpr status_t B_WOULD_BLOCK = B_GENERAL_ERROR_BASE + 11;
constexpr status_t B_CANCELED = B_GENERAL_ERROR_BASE + 12;
constexpr status_t B_NO_INIT = B_GENERAL_ERROR_BASE + 13;
constexpr status_t B_BUSY = B_GENERAL_ERROR_BASE + 14;
constexpr status_t B_NOT_ALLOWED = B_GENERAL_ERROR_BASE + 15;

constexpr status_t B_STORAGE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x6000;
constexpr status_t B_FILE_ERROR = B_STORAGE_ERROR_BASE + 0;
constexpr status_t B_ENTRY_NOT_FOUND = B_STORAGE_ERROR_BASE + 3;

/// Errnos that have no named status become B_ERRNO_ERROR_BASE + errno.
constexpr status_t B_ERRNO_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x7000;

/// An entry that was there when it was set up and is gone since. It has the text of a missing
/// file but never equals B_ENTRY_NOT_FOUND, which ends a node's attribute names.
constexpr status_t B_ENTRY_GONE = B_ERRNO_ERROR_BASE + 2;

namespace platform {

/// The status that stands for an errno value; 0 gives B_OK.
SORV_EXPORT status_t statusFromErrno(int error);

/// The message text of a status, 0 included; never null.
SORV_EXPORT const char* strerror(status_t status);

}  // namespace platform
