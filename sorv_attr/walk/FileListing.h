#pragma once

#include <string>

#include "platform/Errors.h"

namespace sorv::attrtool {

/// How `list` writes each attribute.
struct ListFormat {
  /// With the value (`-l`).
  bool values = false;
  /// One JSON object per line (`--json`).
  bool json = false;
};

/// What listing one path gave: its lines for standard output and its messages for standard
/// error, kept apart so that a listing made on another thread prints later in its place.
struct ListedFile {
  std::string out;
  std::string errors;
  bool failed = false;
  /// A failure that errors had no memory for, reported when the file is printed.
  status_t untold = B_OK;
  /// The id of the volume that holds the entry, -1 when the entry could not be set up.
  int32_t volume = -1;
  /// Whether that volume has user attributes.
  bool knowsAttr = false;
};

/// Lists every attribute of the entry at the path, which is not followed when it is a symbolic
/// link, naming it shown in the lines and messages. It touches no shared state but the
/// storage's, so that threads may list paths side by side.
void listFile(const std::string& path, const std::string& shown, const ListFormat& format,
              ListedFile* result);

}  // namespace sorv::attrtool
