#pragma once

#include <string>

#include "codec/AttrDump.h"
#include "platform/Errors.h"
#include "platform/Storage.h"
#include "sorv_attr/NamePattern.h"

namespace sorv::attrtool {

/// How `dump` writes each file.
struct DumpFormat {
  codec::DumpEncoding encoding = codec::DumpEncoding::kHex;
  /// The kernel names that are written.
  NamePattern pattern;
  /// Keeps a leading '/' of the paths (`-P`), which getfattr's format leaves out.
  bool absolute = false;
  /// Escapes control characters of paths and names as well, for standard output that is a
  /// terminal; into a pipe or a file the dump is getfattr's byte for byte.
  bool forTerminal = false;
};

/// How `list` writes each attribute, or `dump` each file.
struct ListFormat {
  /// With the value (`-l`).
  bool values = false;
  /// One JSON object per line (`--json`).
  bool json = false;
  /// What ends each line of `list` and the "# file:" line of `dump` (`-0`).
  char end = '\n';
  /// Set for `dump`, whose format it is.
  const DumpFormat* dump = nullptr;
};

/// What listing one path gave: its lines for standard output and its messages for standard
/// error, appended to buffers of the caller's, kept apart so that a listing made on another
/// thread prints later in its place; and what a walk needs to go on below it.
struct ListedFile {
  ListedFile(std::string* outBuffer, std::string* errorBuffer)
      : out(outBuffer), errors(errorBuffer) {}

  std::string* out;
  std::string* errors;
  bool failed = false;
  /// The number of attributes listed.
  size_t attributes = 0;
  /// A failure that errors had no memory for, reported when the file is printed.
  status_t untold = B_OK;
  /// Its dump wrote a "# file:" line without the leading '/' of its path.
  bool strippedRoot = false;
  /// The id of the volume that holds the entry, -1 when the entry could not be set up.
  int32_t volume = -1;
  /// The file type bits of the entry's mode, where it was set up.
  uint32_t type = 0;
  /// For a directory, what its entries share.
  platform::EntryInfo found;
  platform::VolumeInfo volumeInfo;
};

/// Lists every attribute of the entry at the path, which is not followed when it is a symbolic
/// link, naming it shown in the lines and messages. With found and volume, the entry is set up
/// from what its directory's read told of it (AttrFile's constructor of that kind), else from
/// the path. It touches no shared state but the storage's, so that threads may list paths side
/// by side. What the listing gave is appended to the buffers, or, for a listing that failed,
/// only its message.
void listFile(const std::string& path, const std::string& shown, const ListFormat& format,
              const platform::EntryInfo* found, const platform::VolumeInfo* volume,
              ListedFile* result);

}  // namespace sorv::attrtool
