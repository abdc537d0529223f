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
//
// With BARE_THREADS=N (default 1) N threads list runs of the paths ahead of the one being printed,
// as the command does, and the main thread prints them in order.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#define SYS_listxattrat 465
#endif

namespace {

constexpr unsigned int kIdentityMask = STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME;

ssize_t getAt(int dirfd, const char* path, const char* name, void* value, size_t size) {
  struct {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
  } args = {uint64_t(uintptr_t(value)), uint32_t(size), 0};
  return syscall(SYS_getxattrat, dirfd, path, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
}

// The text right-aligned in the width, cut to it.
void column(std::string* out, const char* text, size_t length, size_t width) {
  if (length > width) {
    length = width;
  }
  out->append(width - length, ' ');
  out->append(text, length);
}

void row(std::string* out, const char* type, int64_t size, const char* name, const char* origin) {
  char digits[24];
  int count = snprintf(digits, sizeof digits, " %lld", static_cast<long long>(size));
  column(out, type, strlen(type), 10);
  out->append("  ");
  column(out, digits, size_t(count), 9);
  out->append("   ");
  column(out, name, strlen(name), 31);
  out->append("  ");
  column(out, origin, strlen(origin), 9);
  out->push_back('\n');
}

int gTable = -1;
std::atomic<int64_t> gNextPoll{0};

// One thread's directory kept open and its buffers.
struct Lister {
  std::string openDirectory;
  int directory = -1;
  char list[65536];
  char value[4096];

  void listPath(const char* path, bool named, std::string* out) {
    out->clear();
    const char* slash = strrchr(path, '/');
    std::string dir(path, size_t(slash - path));
    const char* name = slash + 1;
    struct statx info;
    statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kIdentityMask | STATX_MNT_ID,
          &info);
    // The mount table is asked for changes at most once a millisecond, as the command does.
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    int64_t next = gNextPoll.load(std::memory_order_relaxed);
    if (now >= next && gNextPoll.compare_exchange_strong(next, now + 1000000)) {
      pollfd change = {gTable, POLLPRI, 0};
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
    if (named) {
      out->append("file ");
      out->append(path);
      out->push_back('\n');
    }
    out->append("  Type         Size                 Name                   Native \n");
    out->append("----------  ---------   -------------------------------  ---------\n");
    for (ssize_t at = 0; at < size; at += ssize_t(strlen(&list[at])) + 1) {
      const char* kernelName = &list[at];
      if (strncmp(kernelName, "user.beos.", 10) == 0) {
        ssize_t length = getAt(directory, name, kernelName, value, sizeof value);
        const char* shown = kernelName + 10;
        bool mime = memcmp(value, "MIMS", 4) == 0;
        row(out, mime ? "MIME str" : "Text", length - 4, shown,
            strncmp(shown, "BEOS:", 5) == 0 ? "BeOS" : "native");
      } else {
        ssize_t length = getAt(directory, name, kernelName, nullptr, 0);
        row(out, "Raw", length, kernelName, "foreign");
      }
    }
    out->push_back('\n');
    statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kIdentityMask, &info);
  }
};

// The command's queue for the paths of a command line: workers claim runs of consecutive paths
// (about two runs per thread, at most 64 paths each) while the runs handed out and not yet
// printed hold at most twice 128 paths per thread (at least 256), each into a buffer of its own;
// the main thread prints the runs in order and lists the next one itself when no worker has
// claimed it. A sleeping worker is woken when a run is printed, and wakes the next one while more
// may be claimed.
void listInOrder(char** paths, size_t count, bool named, unsigned threads) {
  size_t run = std::clamp<size_t>(count / (2 * size_t(threads)), 1, 64);
  size_t runs = (count + run - 1) / run;
  size_t slots = std::max<size_t>(1, 2 * std::max<size_t>(256, 128 * size_t(threads)) / run);
  struct Slot {
    std::string out;
    bool done = false;
  };
  std::vector<Slot> ring(slots);
  std::mutex lock;
  std::condition_variable room;
  std::condition_variable printed;
  size_t claimed = 0;
  size_t nextToPrint = 0;
  size_t awaited = SIZE_MAX;
  unsigned idle = 0;
  bool stopping = false;
  auto mayClaim = [&] { return claimed < runs && claimed < nextToPrint + slots; };
  auto listRun = [&](Lister& lister, size_t index) {
    std::string& out = ring[index % slots].out;
    out.clear();
    std::string one;
    for (size_t i = index * run; i < count && i < (index + 1) * run; ++i) {
      lister.listPath(paths[i], named, &one);
      out += one;
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      Lister lister;
      std::unique_lock<std::mutex> held(lock);
      for (;;) {
        ++idle;
        room.wait(held, [&] { return stopping || mayClaim(); });
        --idle;
        if (stopping) {
          return;
        }
        size_t index = claimed++;
        bool more = idle > 0 && mayClaim();
        held.unlock();
        if (more) {
          room.notify_one();
        }
        listRun(lister, index);
        held.lock();
        ring[index % slots].done = true;
        if (index == awaited) {
          printed.notify_one();
        }
      }
    });
  }
  Lister own;
  for (size_t next = 0; next < runs; ++next) {
    Slot& slot = ring[next % slots];
    bool mine = false;
    {
      std::unique_lock<std::mutex> held(lock);
      if (claimed == next) {
        ++claimed;
        mine = true;
      } else {
        awaited = next;
        printed.wait(held, [&] { return slot.done; });
      }
    }
    if (mine) {
      listRun(own, next);
    }
    fwrite(slot.out.data(), 1, slot.out.size(), stdout);
    bool wake;
    {
      std::lock_guard<std::mutex> held(lock);
      slot.done = false;
      ++nextToPrint;
      wake = idle > 0 && mayClaim();
    }
    if (wake) {
      room.notify_one();
    }
  }
  {
    std::lock_guard<std::mutex> held(lock);
    stopping = true;
  }
  room.notify_all();
  for (std::thread& worker : workers) {
    worker.join();
  }
}

}  // namespace

int main(int argc, char** argv) {
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  gTable = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  char scratch[4096];
  while (read(gTable, scratch, sizeof scratch) > 0) {
  }
  const char* given = getenv("BARE_THREADS");
  unsigned threads = given != nullptr ? unsigned(atoi(given)) : 1;
  size_t count = size_t(argc - 1);
  bool named = argc > 2;
  if (threads <= 1) {
    static Lister lister;
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      lister.listPath(argv[1 + i], named, &out);
      fwrite(out.data(), 1, out.size(), stdout);
    }
  } else {
    listInOrder(argv + 1, count, named, threads);
  }
  fflush(stdout);
  return 0;
}
