// The least that `sorv_attr get`, `set` and `rm` of one typed attribute on many paths can do: the
// system calls that they make per path, with nothing around them. set looks at the old value's
// size before it writes (a typed name never replaces a raw value of fewer than four bytes) and
// creates only where there was none; rm looks at it before it removes; get reads the whole value
// and prints "PATH<tab>NUMBER" as get does for several paths. set-raw and rm-raw are set and rm of
// the kernel name, user.beos.NAME, which write and remove with no look first.
//
// Usage: single_attr_loop get|set|rm|set-raw|rm-raw NAME PATH...   (set writes the LONG 1)

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: single_attr_loop get|set|rm|set-raw|rm-raw NAME PATH...\n");
    return 2;
  }
  std::string mode = argv[1];
  std::string kernelName = std::string("user.beos.") + argv[2];
  const char* name = kernelName.c_str();
  static char buffer[4096];
  const char value[8] = {'L', 'O', 'N', 'G', 1, 0, 0, 0};
  int failed = 0;
  for (int i = 3; i < argc; ++i) {
    const char* path = argv[i];
    if (mode == "get") {
      ssize_t size = lgetxattr(path, name, buffer, sizeof buffer);
      if (size == 8 && memcmp(buffer, "LONG", 4) == 0) {
        int32_t number;
        memcpy(&number, buffer + 4, 4);
        printf("%s\t%d\n", path, number);
        continue;
      }
    } else if (mode == "set") {
      ssize_t size = lgetxattr(path, name, nullptr, 0);
      if ((size >= 4 || (size < 0 && errno == ENODATA)) &&
          lsetxattr(path, name, value, sizeof value, size < 0 ? XATTR_CREATE : 0) == 0) {
        continue;
      }
    } else if (mode == "set-raw") {
      if (lsetxattr(path, name, value, sizeof value, 0) == 0) {
        continue;
      }
    } else if (mode == "rm-raw") {
      if (lremovexattr(path, name) == 0) {
        continue;
      }
    } else if (lgetxattr(path, name, nullptr, 0) >= 4 && lremovexattr(path, name) == 0) {
      continue;
    }
    fprintf(stderr, "single_attr_loop: %s: %s\n", path, strerror(errno));
    failed = 1;
  }
  return failed;
}
