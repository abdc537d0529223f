#include "sorv_listattr/Driver.h"

#include <cstdio>
#include <cstdlib>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "process/Startup.h"

namespace {

// Output that could not be written is a failure of its own, reported on standard error: the run
// then ends with -1, whatever it would have ended with.
bool outputFailed() {
  return sorv::process::outputFailed("sorv_listattr");
}

}  // namespace

void print_usage_and_die() {
  printf("usage: sorv_listattr 'filename' ['filename' ...]\n");
  outputFailed();
  exit(-1);
}

namespace {

// A path whose attributes could not be read is reported on standard error, after what standard
// output got so far, and the run goes on.
void reportListError(const char* path, status_t status) {
  fflush(stdout);
  fprintf(stderr, "sorv_listattr: %s: %s\n", sorv::ShownText(path, 2).c_str(),
          platform::strerror(status));
}

}  // namespace

int listattr_main(int argc, char** argv) {
  sorv::process::bufferOutput();
  if (argc < 2) {
    print_usage_and_die();
  }
  bool listFailed = false;
  for (int i = 1; i < argc; ++i) {
    int failure = 0;
    {
      AttrFile file(argv[i]);
      if (file.status == B_NO_MEMORY) {
        reportListError(argv[i], file.status);
        listFailed = true;
      } else if (file.status != B_OK) {
        printf(file.status == kFileNotFound ? "File was not found\n" : "Unknown file error\n");
        failure = -1;
      } else if (!file.knowsAttr || !file.knowsMime || !file.knowsQuery) {
        printf("%s is not a BeOS volume. Attribute support is undefined:\n",
               sorv::ShownText(file.volumeName).c_str());
        failure = -2;
      } else {
        if (argc > 2) {
          // printf("file %s\n") without the format's own work, which counts with many paths.
          fputs("file ", stdout);
          fputs(sorv::ShownText(argv[i]).c_str(), stdout);
          putchar('\n');
        }
        int32_t listed = file.PrintAttributes();
        if (listed < 0) {
          reportListError(argv[i], listed);
          listFailed = true;
        }
      }
    }
    // The object is gone before the process ends, so that nothing it held is left behind.
    if (failure != 0) {
      exit(outputFailed() ? -1 : failure);
    }
  }
  if (outputFailed()) {
    return -1;
  }
  return listFailed ? 1 : 0;
}
