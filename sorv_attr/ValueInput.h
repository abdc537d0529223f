#pragma once

#include <string>

namespace sorv::attrtool {

/// Reads the value file, or standard input for "-", into bytes, reading no further than a value
/// can be long: the kernel's largest value, and with textLine a newline after it. False with
/// the reason in error when it cannot be read or holds more (E2BIG, naming the bound). May throw
/// std::bad_alloc.
bool readValueFile(const std::string& file, bool textLine, std::string* bytes, std::string* error);

}  // namespace sorv::attrtool
