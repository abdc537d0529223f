/*
 * Errors of a file are gathered as text by appendError, which prints nothing itself, and go out
 * later through printErrors, while tellError prints at once. Output goes through stdio's buffer,
 * and a count of entries and attributes only feeds the progress line.
 */
#include "sorv_attr/walk/CommandSink.h"

#include <cstdio>

#include "platform/Errors.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {

void CommandSink::appendError(std::string* errors, const std::string& path, std::string_view name,
                              status_t status) const {
  if (name.empty()) {
    appendPathError(errors, path, platform::strerror(status));
  } else {
    appendAttrError(errors, path, std::string(name), platform::strerror(status));
  }
}

void CommandSink::printErrors(std::string_view errors) {
  fProgress.erase();
  attrtool::printErrors(errors);
}

void CommandSink::tellError(const std::string& path, status_t status) {
  fProgress.erase();
  if (path.empty()) {
    // Standard output is buffered, so the lines already written are pushed out first and keep
    // their place before the message.
    fflush(stdout);
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(status));
  } else {
    reportPathError(path, platform::strerror(status));
  }
}

void CommandSink::write(std::string_view bytes) {
  fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void CommandSink::printNotice() {
  fProgress.erase();
  printStrippedRootNotice();
}

void CommandSink::counted(size_t entries, size_t attributes) {
  fProgress.count(entries, attributes);
}

}  // namespace sorv::attrtool
