#pragma once

#include <system_error>

#include "platform/Export.h"
#include "platform/SupportDefs.h"

namespace sorv {

/// The category of the library's status codes: the system's own (kReadOnlyVolume to
/// kInvalidMimeType, attrfile/AttrFile.h) and the platform's (platform/Errors.h). A code compares
/// equal to the std::errc of the same meaning where there is one:
///
///   - a missing file (kFileNotFound, or a file removed since): no_such_file_or_directory;
///   - a missing attribute (B_ENTRY_NOT_FOUND): no_message_available, the ENODATA that Linux's
///     extended attribute calls report and also call ENOATTR;
///   - an attribute that exists (B_NAME_IN_USE): file_exists;
///   - not permitted (B_NOT_ALLOWED): operation_not_permitted; B_PERMISSION_DENIED:
///     permission_denied;
///   - a read-only volume (kReadOnlyVolume): read_only_file_system;
///   - a volume without user extended attributes (kNoAttributeSupport): not_supported;
///   - a name, type or value that is not valid (B_BAD_VALUE, B_BAD_TYPE): invalid_argument;
///   - no memory left (B_NO_MEMORY): not_enough_memory;
///   - every other status that stands for an errno: that errno's.
///
///     std::error_code error = sorv::remove("notes.txt", "Pages");
///     if (error == std::errc::no_message_available) {
///       // the file has no attribute Pages
///     }
SORV_EXPORT const std::error_category& status_category() noexcept;

/// The message of a status as the calls on attributes give it: platform::strerror's text, but
/// "No such attribute" for B_ENTRY_NOT_FOUND, "Attribute exists" for B_NAME_IN_USE and, for a
/// file system without user extended attributes, the text of the kernel's own refusal.
///
///     sorv::status_text(B_ENTRY_NOT_FOUND);  // "No such attribute"
SORV_EXPORT const char* status_text(status_t status) noexcept;

/// The error_code of a status; B_OK gives the error_code of no error.
///
///     sorv::make_error_code(B_NAME_IN_USE).message();  // "Attribute exists"
SORV_EXPORT std::error_code make_error_code(status_t status) noexcept;

}  // namespace sorv
