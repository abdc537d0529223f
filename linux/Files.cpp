/*
 * Gathers a descriptor's bytes in chunks, from its current offset until read gives 0.
 */
#include "linux/Files.h"

#include <unistd.h>

#include <cerrno>

namespace linuxos {

bool readAll(int fd, size_t limit, std::string* text) {
  constexpr size_t kChunk = 65536;
  text->clear();
  for (;;) {
    size_t used = text->size();
    text->resize(used + kChunk);
    ssize_t count = read(fd, text->data() + used, kChunk);
    if (count < 0 && errno == EINTR) {
      text->resize(used);
      continue;
    }
    text->resize(used + size_t(count > 0 ? count : 0));
    if (count <= 0) {
      return count == 0;
    }
    // Exactly limit bytes pass; one more fails, leaving the text with what was read so far.
    if (text->size() > limit) {
      return false;
    }
  }
}

}  // namespace linuxos
