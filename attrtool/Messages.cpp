/*
 * Words the command's error messages and sends them to standard error. The status functions choose
 * the text, the append functions collect whole lines in a string to be printed later, and the
 * report functions print at once. Standard output is flushed before each print, so that messages
 * follow the output they belong to when both streams go to the same place.
 */
#include "attrtool/Messages.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "attrfile/AttrFile.h"
#include "platform/Terminal.h"

namespace attrtool {

const char* fileStatusText(int32_t status) {
  if (status == kFileNotFound) {
    return platform::strerror(platform::statusFromErrno(ENOENT));
  }
  return platform::strerror(status);
}

// B_ENTRY_NOT_FOUND is about the attribute here; a missing file comes as kFileNotFound and reaches
// fileStatusText through the default case.
const char* attrStatusText(int32_t status) {
  switch (status) {
    case B_ENTRY_NOT_FOUND:
      return "No such attribute";
    case B_NAME_IN_USE:
      return "Attribute exists";
    case kNoAttributeSupport:
      return platform::strerror(platform::statusFromErrno(EOPNOTSUPP));
    case kReadOnlyVolume:
      return platform::strerror(platform::statusFromErrno(EROFS));
    default:
      return fileStatusText(status);
  }
}

// The 2 makes ShownText look at standard error, where the line ends up, and not at standard
// output. Growing the string may throw std::bad_alloc.
void appendPathError(std::string* out, const std::string& path, const char* text) {
  out->append("sorv_attr: ");
  out->append(platform::ShownText(path.c_str(), 2).c_str());
  out->append(": ");
  out->append(text);
  out->push_back('\n');
}

void appendAttrError(std::string* out, const std::string& path, const std::string& name,
                     const char* text) {
  out->append("sorv_attr: ");
  out->append(platform::ShownText(path.c_str(), 2).c_str());
  out->append(": ");
  out->append(platform::ShownText(name.c_str(), 2).c_str());
  out->append(": ");
  out->append(text);
  out->push_back('\n');
}

void printErrors(const std::string& text) {
  fflush(stdout);
  fwrite(text.data(), 1, text.size(), stderr);
}

void reportPathError(const std::string& path, const char* text) {
  fflush(stdout);
  fprintf(stderr, "sorv_attr: %s: %s\n", platform::ShownText(path.c_str(), 2).c_str(), text);
}

void reportAttrError(const std::string& path, const std::string& name, const char* text) {
  fflush(stdout);
  fprintf(stderr, "sorv_attr: %s: %s: %s\n", platform::ShownText(path.c_str(), 2).c_str(),
          platform::ShownText(name.c_str(), 2).c_str(), text);
}

// A null command leaves out the hint. An empty one gives 'sorv_attr --help' without a doubled
// blank.
void reportUsage(const std::string& text, const char* command) {
  fflush(stdout);
  fprintf(stderr, "sorv_attr: %s\n", platform::ShownText(text.c_str(), 2).c_str());
  if (command != nullptr) {
    fprintf(stderr, "Try 'sorv_attr %s%s--help'.\n", command, command[0] != '\0' ? " " : "");
  }
}

// Returns true once it has printed a message. knowsAttr counts only when status is B_OK, so a file
// that could not be opened is not also reported as lacking attribute support.
bool reportUnusable(const std::string& path, int32_t status, bool knowsAttr) {
  if (status != B_OK) {
    reportPathError(path, fileStatusText(status));
    return true;
  }
  if (!knowsAttr) {
    reportPathError(path, attrStatusText(kNoAttributeSupport));
    return true;
  }
  return false;
}

}  // namespace attrtool
