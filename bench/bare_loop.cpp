// The least a lister can do to print sorv_listattr's table for the benchmark's tree: the same
// system calls that the command makes, one for one, and the same output bytes, but no table
// logic, no schema and hand formatting. The tree's schema declares its typed string attributes
// and nothing else, so those are "native" here without a schema being read.
//
// Per path: the entry is looked at by its whole path with statx, the mount table is polled for
// changes (at most once a millisecond), the entry's directory is opened when it is not the one
// open, the names are listed through it, each typed value is read with one small read and each
// plain one is asked for its size, and the entry is looked at again through the directory. Paths
// must name files below a directory.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#define SYS_listxattrat 465
#endif

namespace {

ssize_t getAt(int dirfd, const char* path, const char* name, void* value, size_t size) {
  struct {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
  } args = {uint64_t(uintptr_t(value)), uint32_t(size), 0};
  return syscall(SYS_getxattrat, dirfd, path, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
}

char gOut[1 << 16];
size_t gUsed = 0;

void put(const char* text, size_t length) {
  if (gUsed + length > sizeof gOut) {
    fwrite(gOut, 1, gUsed, stdout);
    gUsed = 0;
  }
  memcpy(gOut + gUsed, text, length);
  gUsed += length;
}

void put(const char* text) {
  put(text, strlen(text));
}

// The text right-aligned in the width, cut to it.
void column(const char* text, size_t length, size_t width) {
  static const char blanks[] = "                                ";
  if (length > width) {
    length = width;
  }
  put(blanks, width - length);
  put(text, length);
}

void row(const char* type, int64_t size, const char* name, size_t nameLength, const char* origin) {
  char digits[24];
  int count = snprintf(digits, sizeof digits, " %lld", static_cast<long long>(size));
  column(type, strlen(type), 10);
  put("  ");
  column(digits, size_t(count), 9);
  put("   ");
  column(name, nameLength, 31);
  put("  ");
  column(origin, strlen(origin), 9);
  put("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  char scratch[4096];
  while (read(table, scratch, sizeof scratch) > 0) {
  }
  static char list[65536];
  static char value[4096];
  std::string openDirectory;
  int directory = -1;
  int64_t nextPoll = 0;
  for (int i = 1; i < argc; ++i) {
    const char* path = argv[i];
    const char* slash = strrchr(path, '/');
    std::string dir(path, size_t(slash - path));
    const char* name = slash + 1;
    struct statx info;
    statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
          STATX_TYPE | STATX_INO | STATX_CTIME | STATX_MNT_ID, &info);
    // The mount table is asked for changes at most once a millisecond, as the command does.
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    if (now >= nextPoll) {
      nextPoll = now + 1000000;
      pollfd change = {table, POLLPRI, 0};
      poll(&change, 1, 0);
    }
    if (directory < 0 || dir != openDirectory) {
      if (directory >= 0) {
        close(directory);
      }
      directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      openDirectory = dir;
    }
    ssize_t size = syscall(SYS_listxattrat, directory, name, AT_SYMLINK_NOFOLLOW, list, 4096);
    if (argc > 2) {
      put("file ");
      put(path);
      put("\n");
    }
    put("  Type         Size                 Name                   Native \n");
    put("----------  ---------   -------------------------------  ---------\n");
    for (ssize_t at = 0; at < size; at += ssize_t(strlen(&list[at])) + 1) {
      const char* kernelName = &list[at];
      if (strncmp(kernelName, "user.beos.", 10) == 0) {
        ssize_t length = getAt(directory, name, kernelName, value, sizeof value);
        const char* shown = kernelName + 10;
        bool mime = memcmp(value, "MIMS", 4) == 0;
        row(mime ? "MIME str" : "Text", length - 4, shown, strlen(shown),
            strncmp(shown, "BEOS:", 5) == 0 ? "BeOS" : "native");
      } else {
        ssize_t length = getAt(directory, name, kernelName, nullptr, 0);
        row("Raw", length, kernelName, strlen(kernelName), "foreign");
      }
    }
    put("\n");
    statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
          STATX_TYPE | STATX_INO | STATX_CTIME, &info);
  }
  fwrite(gOut, 1, gUsed, stdout);
  return 0;
}
