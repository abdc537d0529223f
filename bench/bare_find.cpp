// The least a walk can do to print what `sorv_attr find --threads 1` prints for the benchmark's
// query `Pages >= 10 && Title ~ "report" && BEOS:TYPE == "text/*"`: the same system calls per
// file, but no library, no plan and the query written out by hand.
//
// Per directory: it is opened, read with getdents64 and its names sorted, and entered (fchdir);
// per entry, by its short name: one lgetxattr of Title, and only for a title that holds "report"
// (ASCII case ignored) one of Pages and then, for at least 10 pages, one of BEOS:TYPE. A
// directory is looked at with statx, for its device and inode, before it is opened. Usage:
// bare_find PATH

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// As the command, a first try of 4 KiB: the kernel allocates as much as it is offered.
char gValue[4096];

// The value of a typed attribute without its type code, or -1.
ssize_t typed(const char* name, const char* kernelName, const char* code) {
  ssize_t size = lgetxattr(name, kernelName, gValue, sizeof gValue);
  if (size < 4 || memcmp(gValue, code, 4) != 0) {
    return -1;
  }
  return size - 4;
}

bool matches(const char* name) {
  ssize_t size = typed(name, "user.beos.Title", "CSTR");
  if (size < 0) {
    return false;
  }
  std::string title(gValue + 4, size_t(size));
  std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) {
    return char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  if (title.find("report") == std::string::npos) {
    return false;
  }
  int32_t pages = 0;
  if (typed(name, "user.beos.Pages", "LONG") != 4) {
    return false;
  }
  memcpy(&pages, gValue + 4, 4);
  if (pages < 10) {
    return false;
  }
  size = typed(name, "user.beos.BEOS:TYPE", "MIMS");
  return size >= 5 && memcmp(gValue + 4, "text/", 5) == 0;
}

void walk(const std::string& path, std::string& out) {
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  DIR* directory = fdopendir(fd);
  if (directory == nullptr) {
    return;
  }
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (dirent* entry = readdir(directory)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      entries.emplace_back(entry->d_name, entry->d_type);
    }
  }
  closedir(directory);
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, type] : entries) {
    std::string shown = path + "/" + name;
    if (matches(name.c_str())) {
      out += shown + "\n";
    }
    if (type == DT_DIR) {
      struct statx info;
      statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &info);
      if (chdir(name.c_str()) == 0) {
        walk(shown, out);
        if (chdir("..") != 0) {
          return;
        }
      }
    }
    if (out.size() > (1 << 16)) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || chdir(argv[1]) != 0) {
    fprintf(stderr, "usage: bare_find PATH\n");
    return 2;
  }
  std::string out;
  walk(argv[1], out);
  fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
