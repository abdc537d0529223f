// The least a lister can do: for each path, list the names and fetch each value at its size,
// then print the name and the size. No types, no table, no schema. It serves as the floor that
// the command is measured against.

#include <sys/xattr.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  std::vector<char> list(65536);
  std::vector<char> value(65536);
  for (int i = 1; i < argc; ++i) {
    ssize_t size = llistxattr(argv[i], list.data(), list.size());
    for (ssize_t at = 0; at < size; at += ssize_t(strlen(&list[at])) + 1) {
      ssize_t length = lgetxattr(argv[i], &list[at], nullptr, 0);
      if (length >= 0) {
        length = lgetxattr(argv[i], &list[at], value.data(), size_t(length));
      }
      printf("%s %s %zd\n", argv[i], &list[at], length);
    }
  }
  return 0;
}
