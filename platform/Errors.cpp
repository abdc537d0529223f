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

// Each named status that has an errno of the same meaning, listed with that errno; its text is
// the errno's text.
constexpr ErrnoStatus kNamed[] = {
    {ENOMEM, B_NO_MEMORY},  {EIO, B_IO_ERROR},       {EACCES, B_PERMISSION_DENIED},
    {EINVAL, B_BAD_VALUE},  {EEXIST, B_NAME_IN_USE}, {ETIMEDOUT, B_TIMED_OUT},
    {EINTR, B_INTERRUPTED}, {EAGAIN, B_WOULD_BLOCK}, {ECANCELED, B_CANCELED},
    {EBUSY, B_BUSY},        {EPERM, B_NOT_ALLOWED},  {ENOENT, B_ENTRY_NOT_FOUND},
    {EBADF, B_FILE_ERROR},
};

struct StatusText {
  status_t status;
  const char* text;
};

// Named statuses that no errno stands for.
constexpr StatusText kOwnTexts[] = {
    {B_BAD_INDEX, "Index out of range"},
    {B_BAD_TYPE, "Bad type"},
    {B_MISMATCHED_VALUES, "Mismatched values"},
    {B_NAME_NOT_FOUND, "Name not found"},
    {B_NO_INIT, "Not initialized"},
};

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
  for (const ErrnoStatus& named : kNamed) {
    if (named.status == status) {
      return named.error;
    }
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
  if (int error = errnoOf(status); error != 0) {
    return ::strerror(error);
  }
  for (const StatusText& own : kOwnTexts) {
    if (own.status == status) {
      return own.text;
    }
  }
  return "Unknown error";
}

}  // namespace platform
