#pragma once

#include <string>

namespace sorv::attrtool {

/// Reads the whole file, or standard input for "-", into bytes; false with the reason in error
/// when it cannot be read. May throw std::bad_alloc.
bool readWholeFile(const std::string& file, std::string* bytes, std::string* error);

}  // namespace sorv::attrtool
