#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// What a query is evaluated against: the facts that the walk knows of a file without reading
// its attributes, and the file's attributes, read one by one or listed, which the walk answers
// with its system calls, an index from its tables and a test from memory.
namespace sorv::query {

/// A file as the walk found it. Only the facts that Plan::needsFact names need be filled.
struct FileFacts {
  /// The path as the command shows it, and its last component.
  std::string_view path;
  std::string_view name;
  /// As find's -type writes it: f, d, l, p, s, c or b, or '?' where it is not known.
  char type = '?';
  uint64_t size = 0;
  int64_t mtimeSeconds = 0;
  uint32_t mtimeNanoseconds = 0;
  uint32_t uid = 0;
};

/// The extended attributes of one file.
class AttrSource {
 public:
  virtual ~AttrSource() = default;

  /// Reads the value of the extended attribute of this kernel name into stored as the file
  /// holds it (a typed attribute's type code first): B_OK, B_ENTRY_NOT_FOUND when the file has
  /// no attribute of that name, or the status of why the value could not be read.
  virtual status_t fetch(const char* kernelName, std::string* stored) = 0;

  /// Reads the kernel names of the file's extended attributes into names, each ended by a NUL
  /// byte as llistxattr gives them: B_OK, or the status of why they could not be read.
  virtual status_t listNames(std::string* names) = 0;
};

}  // namespace sorv::query
