#pragma once

#include "platform/SupportDefs.h"

/// One row of the type table: a type code and its display name.
struct TypeDescription {
  type_code type;
  const char* name;
};

/// The type codes that have display names, in lookup order.
extern const TypeDescription descriptions[22];

/// The display name of the first row with the type code, or null.
const char* lookupType(type_code type);

/// Longest text of typeText with its terminating NUL: "0x" and eight hexadecimal digits.
constexpr size_t kTypeTextSize = 11;

/// Writes the display name of the type code, or "0x" and its hexadecimal digits, into a buffer
/// of kTypeTextSize bytes.
void typeText(type_code type, char* text);

/// The text of typeText as a new heap text that the caller releases with free(); null when no
/// memory is left. The code is taken as its low 32 bits.
char* getType(long type);
