// The least that an update of an index does on one thread: a statx of each entry of a tree,
// named through its directory, and each directory read with getdents64. Prints the count of
// entries. Usage: statx_walk ROOT

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned long long gEntries = 0;

void walk(int directory) {
  std::vector<char> buffer(32768);
  std::vector<std::string> below;
  for (;;) {
    long count = syscall(SYS_getdents64, directory, buffer.data(), buffer.size());
    if (count <= 0) {
      break;
    }
    for (long at = 0; at < count;) {
      auto* entry = reinterpret_cast<struct dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
        continue;
      }
      struct statx info;
      if (statx(directory, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                &info) == 0) {
        ++gEntries;
        if (S_ISDIR(info.stx_mode)) {
          below.emplace_back(entry->d_name);
        }
      }
    }
  }
  for (const std::string& name : below) {
    int next = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      walk(next);
      close(next);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: statx_walk ROOT\n");
    return 2;
  }
  int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    perror(argv[1]);
    return 1;
  }
  walk(root);
  printf("%llu\n", gEntries);
  return 0;
}
