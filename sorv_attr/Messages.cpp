/*
 * Builds the command's error lines and either writes them to standard error at once or appends
 * them to a string for the caller to print later. The overloads lead into each other: a status
 * becomes an error code, an error code becomes its text, and the overload that takes text formats
 * the line. The tell functions pick between printing and appending by whether their string is
 * null. Whatever writes directly flushes standard output first, so that where both streams go to
 * one place a message follows the output made before it.
 */
#include "sorv_attr/Messages.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <new>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "sorv/errors.h"

namespace sorv::attrtool {

namespace {

// Appends the pieces as one line, or nothing at all: a line cut short by memory that ran out
// would be read as another message.
void appendLine(std::string* out, std::initializer_list<const char*> pieces) {
  size_t before = out->size();
  try {
    for (const char* piece : pieces) {
      out->append(piece);
    }
    out->push_back('\n');
  } catch (const std::bad_alloc&) {
    // Shrinking needs no memory, so this can't throw in turn. Lines appended earlier stay whole,
    // and the caller still gets the exception.
    out->resize(before);
    throw;
  }
}

}  // namespace

void appendPathError(std::string* out, const std::string& path, const char* text) {
  // The list holds bare pointers; the ShownText behind one of them lives until the full expression
  // ends, which is after appendLine has copied the bytes. The line has the same form as that of
  // reportPathError, so a change to one belongs in the other.
  appendLine(out, {"sorv_attr: ", sorv::ShownText(path.c_str(), 2).c_str(), ": ", text});
}

void appendAttrError(std::string* out, const std::string& path, const std::string& name,
                     const char* text) {
  sorv::ShownText shownPath(path.c_str(), 2);
  appendLine(out, {"sorv_attr: ", shownPath.c_str(), ": ", sorv::ShownText(name.c_str(), 2).c_str(),
                   ": ", text});
}

void printErrors(std::string_view text) {
  fflush(stdout);
  // Written by length, since a string_view need not end in NUL.
  fwrite(text.data(), 1, text.size(), stderr);
}

void reportPathError(const std::string& path, const char* text) {
  fflush(stdout);
  fprintf(stderr, "sorv_attr: %s: %s\n", sorv::ShownText(path.c_str(), 2).c_str(), text);
}

void reportAttrError(const std::string& path, const std::string& name, const char* text) {
  fflush(stdout);
  fprintf(stderr, "sorv_attr: %s: %s: %s\n", sorv::ShownText(path.c_str(), 2).c_str(),
          sorv::ShownText(name.c_str(), 2).c_str(), text);
}

void reportUsage(const std::string& text, const char* command) {
  fflush(stdout);
  fprintf(stderr, "sorv_attr: %s\n", sorv::ShownText(text.c_str(), 2).c_str());
  if (command != nullptr) {
    // A null command gives no hint, an empty one gives "Try 'sorv_attr --help'." and "list" gives
    // "Try 'sorv_attr list --help'."
    fprintf(stderr, "Try 'sorv_attr %s%s--help'.\n", command, command[0] != '\0' ? " " : "");
  }
}

void reportPathError(const std::string& path, std::error_code error) {
  reportPathError(path, sorv::status_text(error.value()));
}

void reportAttrError(const std::string& path, const std::string& name, std::error_code error) {
  // This overload knows nothing of links, so it never adds the hint about -L; callers that know
  // whether the path is a link use the one with isLink.
  reportAttrError(path, name, sorv::status_text(error.value()));
}

namespace {

// The text of an error on an attribute of a file that may be a symbolic link.
std::string attrErrorText(std::error_code error, bool isLink) {
  std::string text = sorv::status_text(error.value());
  // Linux keeps user attributes off symbolic links: a write is refused and a read finds none,
  // which on a link usually means that its target was meant.
  if (isLink &&
      (error == std::errc::operation_not_permitted || error == std::errc::no_message_available)) {
    text += " (a symbolic link: -L follows it)";
  }
  return text;
}

}  // namespace

void reportAttrError(const std::string& path, const std::string& name, std::error_code error,
                     bool isLink) {
  // The temporary string lives until the call returns, so its c_str() stays valid while the
  // message is printed.
  reportAttrError(path, name, attrErrorText(error, isLink).c_str());
}

void tellPathError(std::string* into, const std::string& path, const char* text) {
  // With a string, nothing is printed here: whoever owns it must print it, which lets messages
  // from several threads be put in order first.
  if (into == nullptr) {
    reportPathError(path, text);
  } else {
    appendPathError(into, path, text);
  }
}

void tellPathError(std::string* into, const std::string& path, std::error_code error) {
  tellPathError(into, path, sorv::status_text(error.value()));
}

void tellAttrError(std::string* into, const std::string& path, const std::string& name,
                   std::error_code error, bool isLink) {
  if (into == nullptr) {
    reportAttrError(path, name, error, isLink);
  } else {
    // Takes its text from attrErrorText, as the printing branch does through reportAttrError, so
    // both give the same hint for a link.
    appendAttrError(into, path, name, attrErrorText(error, isLink).c_str());
  }
}

void reportAttrError(const std::string& path, const std::string& name, status_t status,
                     bool isLink) {
  // Goes through an error code so that a status gets the same check for links.
  reportAttrError(path, name, sorv::make_error_code(status), isLink);
}

void printStrippedRootNotice() {
  // Keeps no record of having printed: each call prints the notice, so printing it once is up to
  // the caller.
  fflush(stdout);
  fputs("sorv_attr: Removing leading '/' from absolute path names\n", stderr);
}

bool reportUnopened(const std::string& path, const AttrFile& file) {
  return tellUnopened(nullptr, path, file);
}

bool tellUnopened(std::string* into, const std::string& path, const AttrFile& file) {
  // True means that the file can't be used and the message has been told, so callers stop or skip
  // the path on true. The text comes from SetupReason() and not from status, which only decides
  // whether there is an error.
  if (file.status != B_OK) {
    tellPathError(into, path, sorv::status_text(file.SetupReason()));
    return true;
  }
  return false;
}

}  // namespace sorv::attrtool
