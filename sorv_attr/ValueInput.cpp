#include "sorv_attr/ValueInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/AttrNames.h"

namespace sorv::attrtool {

bool readValueFile(const std::string& file, bool textLine, std::string* bytes, std::string* error) {
  bool standardInput = file == "-";
  FILE* stream = standardInput ? stdin : fopen(file.c_str(), "rb");
  if (stream == nullptr) {
    *error = strerror(errno);
    return false;
  }
  // One byte past the most that can be a value tells that the file holds more; /dev/zero, a
  // FIFO whose writer never stops or a huge file are read no further.
  size_t room = codec::kMaxValueSize + (textLine ? 1 : 0);
  bytes->resize(room + 1);
  size_t used = 0;
  size_t read;
  while (used < bytes->size() &&
         (read = fread(bytes->data() + used, 1, bytes->size() - used, stream)) > 0) {
    used += read;
  }
  bool failed = ferror(stream) != 0;
  int cause = errno;
  if (!standardInput) {
    fclose(stream);
  }
  bytes->resize(used);
  if (failed) {
    *error = strerror(cause);
    return false;
  }
  if (used > room || (textLine && used == room && bytes->back() != '\n')) {
    *error = "more than " + std::to_string(codec::kMaxValueSize) +
             " bytes, the most that a value holds: " + strerror(E2BIG);
    return false;
  }
  return true;
}

}  // namespace sorv::attrtool
