// BMimeType::IsValid: whatever it accepts stays one or two plain parts below the database.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/MimeType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!BMimeType::IsValid(text.c_str())) {
    return 0;
  }
  // The input may hold NUL bytes, but IsValid saw it only up to the first; cutting it there makes
  // the checks below judge the same text.
  std::string type = text.c_str();
  size_t slash = type.find('/');
  if (type.empty() || type.size() > 255 ||
      type.find('/', slash == std::string::npos ? type.size() : slash + 1) != std::string::npos) {
    abort();
  }
  // Without a slash, "x" fills the second place, so only the one real part is judged.
  for (const std::string& part :
       {type.substr(0, slash),
        slash == std::string::npos ? std::string("x") : type.substr(slash + 1)}) {
    if (part.empty() || part == "." || part == "..") {
      abort();
    }
  }
  for (unsigned char c : type) {
    if (c <= 0x20 || c >= 0x7f || c == '\\') {
      abort();
    }
  }
  return 0;
}
