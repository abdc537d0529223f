#include "sorv/errors.h"

#include <cerrno>
#include <string>

#include "attrfile/AttrFile.h"
#include "platform/Errors.h"

namespace sorv {
namespace {

// The errno whose meaning a status has, or 0. A missing entry is a missing attribute here: the
// calls report a missing file as kFileNotFound, and one removed while it was used as
// B_ENTRY_GONE.
int errnoFor(int status) {
  switch (status) {
    case kReadOnlyVolume:
      return EROFS;
    case kNoAttributeSupport:
      return ENOTSUP;
    case kFileNotFound:
      return ENOENT;
    case B_ENTRY_NOT_FOUND:
      return ENODATA;
    case B_BAD_TYPE:
      return EINVAL;
    default:
      return status < 0 ? platform::errnoOf(status) : 0;
  }
}

class StatusCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "sorv"; }

  std::string message(int status) const override { return status_text(status); }

  std::error_condition default_error_condition(int status) const noexcept override {
    int error = errnoFor(status);
    if (error != 0) {
      return std::error_condition(error, std::generic_category());
    }
    return std::error_condition(status, *this);
  }
};

}  // namespace

const char* status_text(status_t status) noexcept {
  // The calls on attributes give these two for an attribute alone, so they say so; a file
  // system without user extended attributes refuses a call as the kernel's own call would.
  switch (status) {
    case B_ENTRY_NOT_FOUND:
      return "No such attribute";
    case B_NAME_IN_USE:
      return "Attribute exists";
    case kNoAttributeSupport:
      return platform::strerror(platform::statusFromErrno(ENOTSUP));
    default:
      return platform::strerror(status);
  }
}

const std::error_category& status_category() noexcept {
  static const StatusCategory category;
  return category;
}

std::error_code make_error_code(status_t status) noexcept {
  if (status == B_OK) {
    return std::error_code();
  }
  return std::error_code(status, status_category());
}

}  // namespace sorv
