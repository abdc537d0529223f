#pragma once

#include <cstddef>
#include <string>

namespace linuxos {

/// Reads from the file descriptor to its end into the text, or fails past the limit; the buffer
/// is on the heap, so that a small stack suffices.
bool readAll(int fd, size_t limit, std::string* text);

}  // namespace linuxos
