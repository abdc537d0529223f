#pragma once

#include <string_view>

class BMessage;

namespace platform {

/// Adds the attributes that a schema file declares to the message, in line order: one line per
/// attribute, "NAME<tab>TYPE[<tab>PUBLIC NAME]", TYPE four characters or 0x and 1 to 8 hex
/// digits. Empty lines, lines that begin with '#' and malformed lines are skipped.
void parseSchema(std::string_view text, BMessage* schema);

}  // namespace platform
