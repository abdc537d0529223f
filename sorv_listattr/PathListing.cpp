#include "sorv_listattr/PathListing.h"

#include <cstdio>
#include <new>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"

namespace sorv::listattr {
namespace {

// A path whose attributes could not be read is reported on standard error, after what standard
// output got so far, and the run goes on.
void reportListError(const char* path, status_t status) {
  fflush(stdout);
  fprintf(stderr, "sorv_listattr: %s: %s\n", ShownText(path, 2).c_str(),
          platform::strerror(status));
}

}  // namespace

void listPath(const char* path, ListedPath* listed) {
  listed->outcome = ListedPath::Outcome::kListed;
  listed->setupMessage = nullptr;
  listed->volumeName.clear();
  listed->table.clear();
  AttrFile file(path, true);
  listed->status = file.status;
  listed->setupMessage = file.SetupMessage();
  if (file.status == B_NO_MEMORY) {
    listed->outcome = ListedPath::Outcome::kNoMemory;
    return;
  }
  if (file.status != B_OK) {
    listed->outcome = ListedPath::Outcome::kNotSetUp;
    return;
  }
  if (!file.knowsAttr || !file.knowsMime || !file.knowsQuery) {
    listed->outcome = ListedPath::Outcome::kRefusedVolume;
    try {
      listed->volumeName = file.volumeName;
    } catch (const std::bad_alloc&) {
      listed->outcome = ListedPath::Outcome::kNoMemory;
      listed->status = B_NO_MEMORY;
    }
    return;
  }
  listed->status = file.FormatAttributes(&listed->table);
}

int printPath(const char* path, bool named, const ListedPath& listed, bool* failed) {
  if (listed.setupMessage != nullptr) {
    fputs(listed.setupMessage, stdout);
  }
  switch (listed.outcome) {
    case ListedPath::Outcome::kNoMemory:
      reportListError(path, B_NO_MEMORY);
      *failed = true;
      return 0;
    case ListedPath::Outcome::kNotSetUp:
      fputs(listed.status == kFileNotFound ? "File was not found\n" : "Unknown file error\n",
            stdout);
      return -1;
    case ListedPath::Outcome::kRefusedVolume:
      printf("%s is not a BeOS volume. Attribute support is undefined:\n",
             ShownText(listed.volumeName.c_str()).c_str());
      return -2;
    case ListedPath::Outcome::kListed:
      break;
  }
  if (named) {
    // printf("file %s\n") without the format's own work, which counts with many paths.
    fputs("file ", stdout);
    fputs(ShownText(path).c_str(), stdout);
    putchar('\n');
  }
  if (listed.table.empty()) {
    // A table that found no memory at all is the header alone, as any failed table is.
    fputs(tableHeader(), stdout);
    putchar('\n');
  } else {
    fwrite(listed.table.data(), 1, listed.table.size(), stdout);
  }
  if (listed.status < 0) {
    reportListError(path, listed.status);
    *failed = true;
  }
  return 0;
}

}  // namespace sorv::listattr
