#pragma once

#include <string_view>

#include "platform/SupportDefs.h"

// The text of a schema file: the attributes that a MIME type declares, one line each,
// "NAME<tab>TYPE[<tab>PUBLIC NAME]", TYPE as parseTypeCode reads it. Empty lines, lines that begin
// with '#' and malformed lines are skipped; one carriage return before a line's end is dropped.
namespace sorv::codec {

/// What takes the declarations of a schema text as they are read.
class SchemaSink {
 public:
  virtual ~SchemaSink() = default;
  /// Takes one declaration; the public name is the name itself when the line gives none. False
  /// when it could not be kept, which ends the reading.
  virtual bool declare(std::string_view name, type_code type, std::string_view publicName) = 0;
};

/// Hands every declaration of the text to the sink in line order; false when the sink refused
/// one.
bool parseSchema(std::string_view text, SchemaSink* sink);

}  // namespace sorv::codec
