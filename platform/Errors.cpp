#include "platform/Errors.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

static_assert(B_ENTRY_GONE == B_ERRNO_ERROR_BASE + ENOENT, "a gone entry reads as ENOENT");

struct ErrnoStatus {
  int error;
  status_t status;
};

// Each named status that has an errno of the same meaning, listed with that errno: the errno
// maps onto it, and it reads as the errno's text unless kOwnTexts gives it one.
constexpr ErrnoStatus kNamed[] = {
    {ENOMEM, B_NO_MEMORY},  {EIO, B_IO_ERROR},       {EACCES, B_PERMISSION_DENIED},
    {EINVAL, B_BAD_VALUE},  {EEXIST, B_NAME_IN_USE}, {ETIMEDOUT, B_TIMED_OUT},
    {EINTR, B_INTERRUPTED}, {EAGAIN, B_WOULD_BLOCK}, {ECANCELED, B_CANCELED},
    {EBUSY, B_BUSY},        {EPERM, B_NOT_ALLOWED},  {ENOENT, B_ENTRY_NOT_FOUND},
    {EBADF, B_FILE_ERROR},
};

// The system's result codes that read as an errno of the same meaning, which maps onto a status
// of its own all the same.
constexpr ErrnoStatus kReadAsErrno[] = {
    {ENOENT, kFileNotFound},
    {EROFS, kReadOnlyVolume},
};

struct StatusText {
  status_t status;
  const char* text;
};

// Statuses that no errno's text fits: those that no errno stands for, and those that the library
// gives for attributes as well as for files, or for a file that kept changing, where the text of
// the errno alone would mislead.
constexpr StatusText kOwnTexts[] = {
    {kNoAttributeSupport, "File system does not support extended attributes"},
    {kInvalidMimeType, "File has no valid MIME type"},
    {B_BAD_INDEX, "Index out of range"},
    {B_BAD_TYPE, "Bad type"},
    {B_MISMATCHED_VALUES, "Mismatched values"},
    {B_NAME_NOT_FOUND, "Name not found"},
    {B_NO_INIT, "Not initialized"},
    {B_ENTRY_NOT_FOUND, "No such file, directory or attribute"},
    {B_NAME_IN_USE, "File or attribute exists"},
    {B_BUSY, "Resource busy or file kept changing"},
    {B_ENTRY_NOT_CONFIRMED, "Entry is not the one its directory listed"},
    {B_NO_STORAGE, "No storage is installed: call linuxos::installLinuxStorage() first"},
};

template <size_t count>
const ErrnoStatus* entryFor(const ErrnoStatus (&table)[count], status_t status) {
  for (const ErrnoStatus& entry : table) {
    if (entry.status == status) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

status_t statusFromErrno(int error) {
  if (error == 0) {
    return B_OK;
  }
  // A missing extended attribute is a missing entry to the callers.
  if (error == ENODATA) {
    return B_ENTRY_NOT_FOUND;
  }
  for (const ErrnoStatus& named : kNamed) {
    if (named.error == error) {
      return named.status;
    }
  }
  if (error < 0 || error >= 0x1000) {
    return B_IO_ERROR;
  }
  return B_ERRNO_ERROR_BASE + error;
}

int errnoOf(status_t status) {
  if (const ErrnoStatus* named = entryFor(kNamed, status); named != nullptr) {
    return named->error;
  }
  if (status > B_ERRNO_ERROR_BASE && status < B_ERRNO_ERROR_BASE + 0x1000) {
    return status - B_ERRNO_ERROR_BASE;
  }
  return 0;
}

const char* strerror(status_t status) {
  if (status == B_OK) {
    return ::strerror(0);
  }
  for (const StatusText& own : kOwnTexts) {
    if (own.status == status) {
      return own.text;
    }
  }
  int error = errnoOf(status);
  if (const ErrnoStatus* readAs = entryFor(kReadAsErrno, status); error == 0 && readAs != nullptr) {
    error = readAs->error;
  }
  return error != 0 ? ::strerror(error) : "Unknown error";
}

}  // namespace platform
