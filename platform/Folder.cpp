// Folders are opened with O_NOFOLLOW, so a symbolic link put in place of a folder is never read
// through, and with O_NONBLOCK, so a FIFO put there never blocks the open.

#include "platform/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace platform {
namespace {

// Closes the folder on every way out.
class FolderStream {
 public:
  explicit FolderStream(DIR* stream) : fStream(stream) {}
  ~FolderStream() {
    if (fStream != nullptr) {
      closedir(fStream);
    }
  }
  FolderStream(const FolderStream&) = delete;
  FolderStream& operator=(const FolderStream&) = delete;
  DIR* get() const { return fStream; }

 private:
  DIR* fStream;
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// File systems that give no type in their entries are asked per entry.
bool entryIsFolder(int folderFd, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) {
    return entry->d_type == DT_DIR;
  }
  struct stat info;
  return fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

status_t readFolder(const std::string& path, std::vector<FolderEntry>* entries, FolderKind* kind) {
  entries->clear();
  *kind = FolderKind::kNotFolder;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ELOOP is what O_NOFOLLOW gives for a symbolic link.
    return errno == ENOTDIR || errno == ELOOP ? B_OK : statusFromErrno(errno);
  }
  FolderStream stream(fdopendir(fd));
  if (stream.get() == nullptr) {
    status_t status = statusFromErrno(errno);
    close(fd);
    return status;
  }
  *kind = FolderKind::kFolder;
  try {
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(stream.get());
      if (entry == nullptr) {
        if (errno != 0) {
          status_t status = statusFromErrno(errno);
          entries->clear();
          return status;
        }
        break;
      }
      if (!isDotOrDotDot(entry->d_name)) {
        entries->push_back({entry->d_name, entryIsFolder(fd, entry)});
      }
    }
    // std::string compares as unsigned bytes, which is the order of find over sorted folders.
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  } catch (const std::bad_alloc&) {
    entries->clear();
    return B_NO_MEMORY;
  }
  return B_OK;
}

}  // namespace platform
