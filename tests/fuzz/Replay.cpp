// Runs a fuzz target over the files it is given, and over every file in the directories it is
// given, so that the targets build and replay their corpus without libFuzzer.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replayFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat info;
    if (stat(argv[i], &info) != 0) {
      fprintf(stderr, "no such input %s\n", argv[i]);
      ++failures;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      failures += replayFile(argv[i]);
      ++inputs;
      continue;
    }
    DIR* directory = opendir(argv[i]);
    while (dirent* entry = directory != nullptr ? readdir(directory) : nullptr) {
      if (entry->d_name[0] != '.') {
        failures += replayFile(std::string(argv[i]) + "/" + entry->d_name);
        ++inputs;
      }
    }
    if (directory != nullptr) {
      closedir(directory);
    }
  }
  printf("replayed %d inputs\n", inputs);
  return failures == 0 && inputs > 0 ? 0 : 1;
}
