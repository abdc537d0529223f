#pragma once

#include <cstdint>
#include <string>

// One path of the command line: listed on any thread, printed later in its place, so that what
// the command prints is the same whichever thread listed it.
namespace sorv::listattr {

/// What listing one path gave.
struct ListedPath {
  enum class Outcome {
    /// The table was made; status is its result.
    kListed,
    /// Memory ran out before the file was set up.
    kNoMemory,
    /// The entry or its volume could not be set up; status is why. This ends the run.
    kNotSetUp,
    /// The volume lacks attributes, MIME types or queries. This ends the run.
    kRefusedVolume,
  };

  Outcome outcome = Outcome::kListed;
  int32_t status = 0;
  /// The line that setting up the file printed, or null.
  const char* setupMessage = nullptr;
  std::string volumeName;
  std::string table;
};

/// Lists the path into listed, printing nothing; whatever memory listed's texts hold serves again.
void listPath(const char* path, ListedPath* listed);

/// Prints what listing the path gave, with the line "file PATH" before its table when named, as
/// the command prints it. Gives 0 when the run goes on, else the exit status that ends it; sets
/// failed when the names of the path could not be read, which is reported on standard error.
int printPath(const char* path, bool named, const ListedPath& listed, bool* failed);

}  // namespace sorv::listattr
