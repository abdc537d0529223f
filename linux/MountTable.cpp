#include "linux/MountTable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "codec/Text.h"
#include "linux/Files.h"

namespace linuxos {
namespace {

constexpr size_t kMaxTableSize = 16 << 20;

bool hasOption(std::string_view options, std::string_view option) {
  for (std::string_view piece : sorv::codec::split(options, ',')) {
    if (piece == option) {
      return true;
    }
  }
  return false;
}

// Mount points in the table escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescapeField(std::string_view field) {
  std::string result;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      result.push_back(
          char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      result.push_back(field[i]);
    }
  }
  return result;
}

bool parseLine(std::string_view line, Mount* mount) {
  // Fields: id, parent id, major:minor, root, mount point, mount options, optional fields,
  // "-", file system type, source, super options.
  std::vector<std::string_view> fields = sorv::codec::split(line, ' ');
  if (fields.size() < 6) {
    return false;
  }
  unsigned int majorNumber = 0;
  unsigned int minorNumber = 0;
  if (sscanf(std::string(fields[0]).c_str(), "%d", &mount->id) != 1 ||
      sscanf(std::string(fields[2]).c_str(), "%u:%u", &majorNumber, &minorNumber) != 2) {
    return false;
  }
  mount->device = makedev(majorNumber, minorNumber);
  mount->mountPoint = unescapeField(fields[4]);
  mount->readOnly = hasOption(fields[5], "ro");
  for (size_t i = 6; i + 3 < fields.size(); ++i) {
    if (fields[i] == "-") {
      mount->readOnly = mount->readOnly || hasOption(fields[i + 3], "ro");
      break;
    }
  }
  return true;
}

}  // namespace

MountTable::~MountTable() {
  if (fFd >= 0) {
    close(fFd);
  }
}

void MountTable::read() {
  fRead = true;
  fMounts.clear();
  fAbsent.clear();
  // The descriptor stays open: the kernel marks it when the table changes.
  int fd = fFd;
  if (fd < 0) {
    fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    fFd = fd;
  }
  std::string table;
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0 || !readAll(fd, kMaxTableSize, &table)) {
    return;
  }
  for (std::string_view line : sorv::codec::split(table, '\n')) {
    Mount mount;
    if (parseLine(line, &mount)) {
      fMounts.push_back(std::move(mount));
    }
  }
}

bool MountTable::changed() const {
  if (!fRead || fPending) {
    return true;
  }
  int fd = fFd;
  if (fd < 0) {
    return false;
  }
  // Asked at most once in a while: a change is then seen that much later, as if it had been
  // made that much later, and a listing of many files does not pay a call for each.
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  if (now < fNextPoll) {
    return false;
  }
  fNextPoll = now + kPollInterval.count();
  // The kernel reports a change once, to the first poll after it, so it is kept until the table
  // is read again.
  pollfd change = {fd, POLLPRI, 0};
  if (poll(&change, 1, 0) > 0 && (change.revents & (POLLPRI | POLLERR)) != 0) {
    fPending = true;
  }
  return fPending;
}

bool MountTable::refresh() {
  if (!changed()) {
    return false;
  }
  fPending = false;
  read();
  return true;
}

const Mount* MountTable::find(int id) {
  auto lookup = [&]() -> const Mount* {
    for (const Mount& mount : fMounts) {
      if (mount.id == id) {
        return &mount;
      }
    }
    return nullptr;
  };
  const Mount* found = lookup();
  if (found != nullptr || std::find(fAbsent.begin(), fAbsent.end(), id) != fAbsent.end()) {
    return found;
  }
  read();
  found = lookup();
  if (found == nullptr) {
    fAbsent.push_back(id);
  }
  return found;
}

const Mount* MountTable::findDevice(dev_t device) {
  for (const Mount& mount : fMounts) {
    if (mount.device == device) {
      return &mount;
    }
  }
  return nullptr;
}

std::string readLabel(const std::string& mountPoint) {
  int fd = open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  char label[FSLABEL_MAX + 1] = {};
  std::string result;
  if (ioctl(fd, FS_IOC_GETFSLABEL, label) == 0) {
    result.assign(label, strnlen(label, FSLABEL_MAX));
  }
  close(fd);
  return result;
}

}  // namespace linuxos
