// Directories are opened with O_NOFOLLOW, so a symbolic link put in place of a directory is never
// read through, and with O_NONBLOCK, so a FIFO put there never blocks the open.

#include "process/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace sorv::process {
namespace {

// Closes the directory on every way out.
class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* stream) : fStream(stream) {}
  ~DirectoryStream() {
    if (fStream != nullptr) {
      closedir(fStream);
    }
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  DIR* get() const { return fStream; }

 private:
  DIR* fStream;
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// File systems that give no type in their entries are asked per entry.
bool entryIsDirectory(int directoryFd, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) {
    return entry->d_type == DT_DIR;
  }
  struct stat info;
  return fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode);
}

}  // namespace

status_t readDirectory(const std::string& path, std::vector<DirectoryEntry>* entries,
                       DirectoryKind* kind) {
  entries->clear();
  *kind = DirectoryKind::kNotDirectory;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ELOOP is what O_NOFOLLOW gives for a symbolic link.
    return errno == ENOTDIR || errno == ELOOP ? B_OK : platform::statusFromErrno(errno);
  }
  DirectoryStream stream(fdopendir(fd));
  if (stream.get() == nullptr) {
    status_t status = platform::statusFromErrno(errno);
    close(fd);
    return status;
  }
  *kind = DirectoryKind::kDirectory;
  try {
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(stream.get());
      if (entry == nullptr) {
        if (errno != 0) {
          status_t status = platform::statusFromErrno(errno);
          entries->clear();
          return status;
        }
        break;
      }
      if (!isDotOrDotDot(entry->d_name)) {
        entries->push_back({entry->d_name, entryIsDirectory(fd, entry)});
      }
    }
    // std::string compares as unsigned bytes, which is the order of find over sorted directories.
    std::sort(entries->begin(), entries->end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  } catch (const std::bad_alloc&) {
    entries->clear();
    return B_NO_MEMORY;
  }
  return B_OK;
}

}  // namespace sorv::process
