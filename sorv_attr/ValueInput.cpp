#include "sorv_attr/ValueInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sorv::attrtool {

bool readWholeFile(const std::string& file, std::string* bytes, std::string* error) {
  bool standardInput = file == "-";
  FILE* stream = standardInput ? stdin : fopen(file.c_str(), "rb");
  if (stream == nullptr) {
    *error = strerror(errno);
    return false;
  }
  bytes->clear();
  char block[65536];
  size_t read;
  while ((read = fread(block, 1, sizeof block, stream)) > 0) {
    bytes->append(block, read);
  }
  bool failed = ferror(stream) != 0;
  int cause = errno;
  if (!standardInput) {
    fclose(stream);
  }
  if (failed) {
    *error = strerror(cause);
    return false;
  }
  return true;
}

}  // namespace sorv::attrtool
