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

/// The display name of the type code, or "0x" and its hexadecimal digits; a new heap text that
/// the caller releases with free(). The code is taken as its low 32 bits.
char* getType(long type);
