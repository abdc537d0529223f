// bare_find.cpp on several threads: the same system calls per directory and per entry for the
// benchmark's query `Pages >= 10 && Title ~ "report" && BEOS:TYPE == "text/*"`, with no library,
// no plan, no window and no ordered printing, so that its speed-up shows what the kernel allows
// for those calls on this machine.
//
// Each thread has a working directory of its own (unshare(CLONE_FS)) and takes whole directories
// from one shared list: it opens one, enters it (fchdir), reads it with getdents64, sorts its
// names and reads each entry's attributes by its short name, as bare_find does; a directory
// below is looked at with statx and put on the list. Matches are kept with the indices of their
// entries from the top and printed at the end in that order, which is the walk's. Usage:
// bare_find_threads THREADS PATH

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A directory to read: its path from the starting one, as shown and as opened, and the indices
// of the entries down to it.
struct Directory {
  std::string path;
  std::vector<uint32_t> key;
};

struct Match {
  std::vector<uint32_t> key;
  std::string path;
};

std::mutex gLock;
std::condition_variable gMore;
std::deque<Directory> gWaiting;
// Directories on the list or being read: the walk is over when none is left.
size_t gPending = 0;
int gStart = -1;

// The value of a typed attribute without its type code, or -1.
ssize_t typed(const char* name, const char* kernelName, const char* code, char* value) {
  ssize_t size = lgetxattr(name, kernelName, value, 4096);
  if (size < 4 || memcmp(value, code, 4) != 0) {
    return -1;
  }
  return size - 4;
}

bool matches(const char* name, char* value) {
  ssize_t size = typed(name, "user.beos.Title", "CSTR", value);
  if (size < 0) {
    return false;
  }
  std::string title(value + 4, size_t(size));
  std::transform(title.begin(), title.end(), title.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  if (title.find("report") == std::string::npos) {
    return false;
  }
  int32_t pages = 0;
  if (typed(name, "user.beos.Pages", "LONG", value) != 4) {
    return false;
  }
  memcpy(&pages, value + 4, 4);
  if (pages < 10) {
    return false;
  }
  size = typed(name, "user.beos.BEOS:TYPE", "MIMS", value);
  return size >= 5 && memcmp(value + 4, "text/", 5) == 0;
}

void readDirectory(const Directory& directory, std::vector<Match>* found, char* value) {
  int fd = openat(gStart, directory.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0 || fchdir(fd) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return;
  }
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (dirent* entry = readdir(stream)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      entries.emplace_back(entry->d_name, entry->d_type);
    }
  }
  closedir(stream);
  std::sort(entries.begin(), entries.end());
  std::vector<Directory> below;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const auto& [name, type] = entries[i];
    std::string path = directory.path + "/" + name;
    std::vector<uint32_t> key = directory.key;
    key.push_back(i);
    if (matches(name.c_str(), value)) {
      found->push_back({key, path});
    }
    if (type == DT_DIR) {
      struct statx info;
      statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &info);
      below.push_back({std::move(path), std::move(key)});
    }
  }
  if (!below.empty()) {
    {
      std::lock_guard<std::mutex> lock(gLock);
      gPending += below.size();
      for (Directory& next : below) {
        gWaiting.push_back(std::move(next));
      }
    }
    gMore.notify_all();
  }
}

void work(std::vector<Match>* found) {
  if (unshare(CLONE_FS) != 0) {
    perror("unshare");
    exit(1);
  }
  static thread_local char value[4096];
  std::unique_lock<std::mutex> lock(gLock);
  for (;;) {
    gMore.wait(lock, [] { return !gWaiting.empty() || gPending == 0; });
    if (gWaiting.empty()) {
      return;
    }
    Directory directory = std::move(gWaiting.front());
    gWaiting.pop_front();
    lock.unlock();
    readDirectory(directory, found, value);
    lock.lock();
    if (--gPending == 0) {
      gMore.notify_all();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int threads = argc == 3 ? atoi(argv[1]) : 0;
  if (threads < 1 || (gStart = open(argv[2], O_RDONLY | O_DIRECTORY)) < 0) {
    fprintf(stderr, "usage: bare_find_threads THREADS PATH\n");
    return 2;
  }
  gWaiting.push_back({".", {}});
  gPending = 1;
  std::vector<std::vector<Match>> found(static_cast<size_t>(threads));
  std::vector<std::thread> running;
  for (auto& matches : found) {
    running.emplace_back(work, &matches);
  }
  for (std::thread& thread : running) {
    thread.join();
  }
  std::vector<Match> all;
  for (auto& matches : found) {
    std::move(matches.begin(), matches.end(), std::back_inserter(all));
  }
  std::sort(all.begin(), all.end(), [](const Match& a, const Match& b) { return a.key < b.key; });
  std::string out;
  std::string top = argv[2];
  for (const Match& match : all) {
    // As bare_find shows them: the path given, then the names below it.
    out += top + match.path.substr(1) + "\n";
  }
  fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
