#pragma once

#include <string_view>

#include "platform/Errors.h"

class BMessage;

namespace platform {

/// Adds the attributes that a schema file declares to the message, in line order: one line per
/// attribute, "NAME<tab>TYPE[<tab>PUBLIC NAME]", TYPE four characters or 0x and 1 to 8 hex
/// digits. Empty lines, lines that begin with '#' and malformed lines are skipped. Gives B_OK,
/// or B_NO_MEMORY when the message could not take every declaration.
status_t parseSchema(std::string_view text, BMessage* schema);

}  // namespace platform
