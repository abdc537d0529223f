#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// How a value shows as text in `list -l` and `get`. The append functions may throw
// std::bad_alloc.
namespace attrtool {

/// The number of bytes of the number types (BOOL, BYTE to ULLG, TIME); 0 for other types.
size_t numberWidth(type_code type);

/// Whether the type is one of the string types CSTR, MIME and MIMS.
bool isStringType(type_code type);

/// Whether the bytes read as text: valid UTF-8 without NUL and without control characters but
/// tab, newline and carriage return; C1 controls (U+0080 to U+009F) count as control characters.
bool isPrintable(std::string_view bytes);

/// Appends the bytes in double quotes, with the quote and the backslash escaped, \n, \t and \r
/// for those three, and \ooo in octal for every other byte below 0x20 and for 0x7f.
void appendQuoted(std::string* out, std::string_view bytes);

/// Appends "0x" and the bytes in hexadecimal.
void appendHexValue(std::string* out, std::string_view bytes);

/// Appends the value as text: a number or a date of exactly its type's size as the attribute
/// record renders it; a string type's text up to its first NUL, quoted when it holds control
/// characters; any other value quoted when it is printable, else in hexadecimal. False when no
/// memory was left for the record's rendering.
bool appendValueText(std::string* out, type_code type, std::string_view bytes);

}  // namespace attrtool
