#pragma once

#include <cstddef>

#include "platform/Export.h"
#include "platform/SupportDefs.h"

namespace sorv {

/// One row of the type table: a type code and its display name.
struct SORV_EXPORT TypeDescription {
  type_code type;
  const char* name;
};

/// The display name of the first row of descriptions with the type code, or null.
SORV_EXPORT const char* lookupType(type_code type);

/// Whether a value of the type has a text form to be written in: the types with a display name,
/// and FLOT and DBLE.
SORV_EXPORT bool hasTextForm(type_code type);

/// Longest text of typeText with its terminating NUL: "0x" and eight hexadecimal digits.
constexpr size_t kTypeTextSize = 11;

/// Writes the display name of the type code, or "0x" and its hexadecimal digits, into a buffer
/// of kTypeTextSize bytes.
SORV_EXPORT void typeText(type_code type, char* text);

/// Reads a type as people write it: "0x" and 1 to 8 hexadecimal digits; else, without regard
/// to case, a display name of the table ("Int-32", "Text", "MIME str") or a plain name (int8 to
/// int64, uint8 to uint64, float, double, bool, time, text for CSTR, mime, raw); else exactly
/// four printable ASCII characters as a type code. So a name wins over the code of the same
/// four characters that it does not stand for: "TEXT" and "text" are CSTR, and the code TEXT
/// is written 0x54455854. False for any other text.
SORV_EXPORT bool parseTypeName(const char* text, size_t length, type_code* type);

/// The names that parseTypeName takes, separated by ", ", for a message that lists them.
SORV_EXPORT const char* typeNameList();

}  // namespace sorv

/// The type codes that have display names, in lookup order.
SORV_EXPORT extern const sorv::TypeDescription descriptions[22];

/// The text of typeText as a new heap text that the caller releases with free(); null when no
/// memory is left. The code is taken as its low 32 bits.
SORV_EXPORT char* getType(long type);
