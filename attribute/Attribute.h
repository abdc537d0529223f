#pragma once

#include <cstdint>

#include "platform/Export.h"
#include "platform/SupportDefs.h"

class BMessage;

/// The record of one attribute as it was read: name, type code, size and value bytes.
class SORV_EXPORT Attribute {
 public:
  /// An empty record: empty name, type code 0, size 0, no value bytes.
  Attribute();
  /// Copies the name and takes over the value block, which must come from malloc(). name is null
  /// when no memory was left for the copy.
  Attribute(const char* name, type_code type, int64_t size, void* data);
  ~Attribute();

  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;

  /// The value as text (at most 255 characters); a new heap text, released with free(), or null
  /// when no memory is left, as for each heap text below.
  char* getString() const;
  /// A copy of the name; a new heap text, released with free().
  char* getName() const;
  /// The public name that the schema gives for the name, the name itself when the schema does
  /// not list it, or null when the schema lists it without a public name. Borrowed, not a copy.
  const char* getName(const BMessage& schema) const;
  /// The display name of the type code, or "unknown" after printing the code on a line of its
  /// own; a new heap text, released with free().
  char* getType() const;

  char* name;
  type_code type;
  int64_t size;
  void* data;
};
