// The least that `sorv_attr restore` can do with a dump that getfattr -e hex wrote: the system
// calls that it makes, with nothing around them. The directory of each "# file:" path is opened
// with openat2 through no symbolic link and below the working directory, once for the files of
// one directory that follow one another, and each attribute is one setxattrat on the file's name
// in it. Values are read as 0x and hexadecimal digits only; there is no check of anything else.
//
// Usage: restore_loop DUMP

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif

namespace {

struct XattrArgs {
  unsigned long long value;
  unsigned int size;
  unsigned int flags;
};

// The value of each hexadecimal digit, by its byte.
struct DigitValues {
  unsigned char of[256] = {};
  DigitValues() {
    for (int c = '0'; c <= '9'; ++c) {
      of[c] = static_cast<unsigned char>(c - '0');
    }
    for (int c = 'a'; c <= 'f'; ++c) {
      of[c] = of[c - 'a' + 'A'] = static_cast<unsigned char>(c - 'a' + 10);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: restore_loop DUMP\n");
    return 2;
  }
  FILE* dump = fopen(argv[1], "rb");
  if (dump == nullptr) {
    perror(argv[1]);
    return 1;
  }
  static const DigitValues digits;
  static char block[65536];
  std::string pending, directory, name, value, attrName;
  int fd = -1;
  int failed = 0;
  auto line = [&](const std::string& text) {
    if (text.compare(0, 8, "# file: ") == 0) {
      std::string path = text.substr(8);
      size_t slash = path.rfind('/');
      std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
      name = slash == std::string::npos ? path : path.substr(slash + 1);
      if (fd < 0 || dir != directory) {
        if (fd >= 0) {
          close(fd);
        }
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        fd = int(syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how));
        directory = dir;
      }
      return;
    }
    size_t equals = text.find("=0x");
    if (text.empty() || text[0] == '#' || equals == std::string::npos) {
      return;
    }
    attrName.assign(text, 0, equals);
    value.resize((text.size() - equals - 3) / 2);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text.data()) + equals + 3;
    for (size_t i = 0; i < value.size(); ++i, at += 2) {
      value[i] = char(digits.of[at[0]] << 4 | digits.of[at[1]]);
    }
    XattrArgs args{reinterpret_cast<unsigned long long>(value.data()), unsigned(value.size()), 0};
    if (syscall(SYS_setxattrat, fd, name.c_str(), AT_SYMLINK_NOFOLLOW, attrName.c_str(), &args,
                sizeof args) != 0) {
      fprintf(stderr, "restore_loop: %s/%s: %s\n", directory.c_str(), name.c_str(),
              strerror(errno));
      failed = 1;
    }
  };
  size_t read;
  while ((read = fread(block, 1, sizeof block, dump)) > 0) {
    const char* at = block;
    const char* end = block + read;
    while (const char* newline = static_cast<const char*>(memchr(at, '\n', size_t(end - at)))) {
      pending.append(at, size_t(newline - at));
      line(pending);
      pending.clear();
      at = newline + 1;
    }
    pending.append(at, size_t(end - at));
  }
  if (!pending.empty()) {
    line(pending);
  }
  fclose(dump);
  return failed;
}
