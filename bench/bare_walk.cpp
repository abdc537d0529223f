// The least a walk can do to print `sorv_attr list -R -l` of the benchmark's trees: the same
// system calls per file as the command, one for one, and the same output bytes in the same order,
// but no library, no schema files and hand formatting. The dense tree's schema (text/x-bench)
// declares t0 and t4 as CSTR and n1 as LLNG; those are "native" here without a schema being read.
//
// Per directory: it is opened, read with getdents64 and closed, and its names are sorted; each
// thread that lists entries of it enters it once (open with O_PATH, fchdir, close). Per entry,
// by its short name: one llistxattr into a buffer of 4 KiB, one lgetxattr of at most 4 KiB per
// attribute, and one statx of the identity and the mount id, which an entry that is no directory
// and has no attributes goes without, as in the command. Output: depth first, a directory's
// own lines before its entries, entries in the byte order of their names.
//
// With BARE_THREADS=N (default 1) N threads list batches of the directories' entries, the batch
// that comes first in depth-first order first, ahead of the entry being printed within a window
// of entries, and the
// main thread prints the batches in order, listing the one it needs itself when no thread has
// taken it yet. Usage: BARE_THREADS=N bare_walk PATH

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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned int kIdentityMask =
    STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME | STATX_MNT_ID;
constexpr size_t kLargestBatch = 64;

struct Directory;

// Where a batch's output holds a directory whose entries are printed right after it.
struct Mark {
  size_t outEnd;
  Directory* below;
};

struct Batch {
  Directory* directory;
  size_t begin;
  size_t end;
  std::string out;
  std::vector<Mark> marks;
  bool taken = false;
  bool done = false;
  size_t printedMarks = 0;
  size_t printedOut = 0;
};

struct Directory {
  /// The index of each directory's entry from the top down: its place in depth-first order.
  std::vector<uint32_t> place;
  std::string path;
  std::string names;
  std::vector<uint32_t> offsets;
  std::vector<unsigned char> types;
  std::vector<std::unique_ptr<Batch>> batches;
  size_t printedBatches = 0;
};

// Two hexadecimal digits for each byte.
struct HexPairs {
  char digits[512];
  HexPairs() {
    for (int i = 0; i < 256; ++i) {
      digits[2 * i] = "0123456789abcdef"[i >> 4];
      digits[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
  }
};
const HexPairs kHex;

void appendNumber(std::string* out, long long value) {
  char digits[24];
  int count = snprintf(digits, sizeof digits, "%lld", value);
  out->append(digits, size_t(count));
}

// The value as the command shows it for the trees' types: string types up to their NUL, 64-bit
// numbers in decimal, other bytes quoted when they are printable ASCII, else in hexadecimal.
void appendValue(std::string* out, const char* code, const char* value, size_t size) {
  if (memcmp(code, "MIMS", 4) == 0 || memcmp(code, "CSTR", 4) == 0) {
    out->append(value, strnlen(value, size));
    return;
  }
  if (memcmp(code, "LLNG", 4) == 0 && size == 8) {
    long long number;
    memcpy(&number, value, 8);
    appendNumber(out, number);
    return;
  }
  bool printable = true;
  for (size_t i = 0; i < size && printable; ++i) {
    printable = value[i] >= 0x20 && value[i] < 0x7f && value[i] != '"' && value[i] != '\\';
  }
  if (printable) {
    out->push_back('"');
    out->append(value, size);
    out->push_back('"');
    return;
  }
  out->append("0x");
  size_t at = out->size();
  out->resize(at + 2 * size);
  char* digits = &(*out)[at];
  for (size_t i = 0; i < size; ++i) {
    memcpy(digits + 2 * i, kHex.digits + 2 * static_cast<unsigned char>(value[i]), 2);
  }
}

const char* typeName(const char* code) {
  if (memcmp(code, "MIMS", 4) == 0) {
    return "MIME str";
  }
  if (memcmp(code, "CSTR", 4) == 0) {
    return "Text";
  }
  if (memcmp(code, "LLNG", 4) == 0) {
    return "Int-64";
  }
  return "Raw";
}

bool declared(bool benchType, const char* name, const char* code) {
  return benchType && ((strcmp(name, "t0") == 0 && memcmp(code, "CSTR", 4) == 0) ||
                       (strcmp(name, "t4") == 0 && memcmp(code, "CSTR", 4) == 0) ||
                       (strcmp(name, "n1") == 0 && memcmp(code, "LLNG", 4) == 0));
}

// One thread's buffers and the directory it is in.
// The directory the process started in, where the paths begin.
int gStart = -1;

struct Lister {
  std::string current = "\1";
  char list[4096];
  char values[64][4096];
  ssize_t sizes[64];
  std::string shown;

  // A working directory of the thread's own, as the command's threads have.
  Lister() { unshare(CLONE_FS); }

  void enter(const std::string& path) {
    if (path == current) {
      return;
    }
    int fd = openat(gStart, path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    fchdir(fd);
    close(fd);
    current = path;
  }

  // Lists one entry by its name from within its directory; gives its file type. told is the type
  // that the directory's read gave (DT_*), DT_UNKNOWN for a path of the command line.
  unsigned int listEntry(const char* name, unsigned char told, const std::string& shownPath,
                         std::string* out) {
    ssize_t length = llistxattr(name, list, sizeof list);
    if (length == 0 && told != DT_UNKNOWN && told != DT_DIR) {
      return DTTOIF(told);
    }
    int count = 0;
    bool benchType = false;
    for (ssize_t at = 0; at < length && count < 64; at += ssize_t(strlen(list + at)) + 1) {
      sizes[count] = lgetxattr(name, list + at, values[count], sizeof values[count]);
      if (strcmp(list + at, "user.beos.BEOS:TYPE") == 0) {
        benchType = sizes[count] == 17 && memcmp(values[count], "MIMStext/x-bench", 17) == 0;
      }
      ++count;
    }
    struct statx info;
    statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kIdentityMask, &info);
    int index = 0;
    for (ssize_t at = 0; at < length && index < count; at += ssize_t(strlen(list + at)) + 1) {
      const char* kernelName = list + at;
      const char* value = values[index];
      size_t size = size_t(sizes[index++]);
      bool typed = strncmp(kernelName, "user.beos.", 10) == 0 && size >= 4;
      const char* shownName = typed ? kernelName + 10 : kernelName;
      const char* code = typed ? value : "RAWT";
      if (typed) {
        value += 4;
        size -= 4;
      }
      out->append(shownPath);
      out->push_back('\t');
      out->append(shownName);
      out->push_back('\t');
      out->append(typeName(code));
      out->append(" (");
      out->append(code, 4);
      out->append(")\t");
      appendNumber(out, (long long)size);
      out->push_back('\t');
      out->append(strncmp(shownName, "BEOS:", 5) == 0    ? "BeOS"
                  : strncmp(shownName, "_trk/", 5) == 0  ? "Tracker"
                  : declared(benchType, shownName, code) ? "native"
                                                         : "foreign");
      out->push_back('\t');
      appendValue(out, code, value, size);
      out->push_back('\n');
    }
    return info.stx_mode & S_IFMT;
  }
};

// Whether batch a comes before batch b in depth-first order.
bool before(const Batch* a, const Batch* b) {
  const std::vector<uint32_t>& pa = a->directory->place;
  const std::vector<uint32_t>& pb = b->directory->place;
  size_t common = std::min(pa.size(), pb.size());
  for (size_t i = 0; i < common; ++i) {
    if (pa[i] != pb[i]) {
      return pa[i] < pb[i];
    }
  }
  if (pa.size() == pb.size()) {
    return a->begin < b->begin;
  }
  return pa.size() < pb.size() ? a->begin <= pb[common] : b->begin > pa[common];
}

// Reads the directory at the path (from the thread's directory) into its sorted names; false
// when it has none.
bool readDirectory(const char* path, Directory* directory) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  static thread_local char buffer[32 << 10];
  std::vector<uint32_t> offsets;
  std::vector<unsigned char> types;
  for (ssize_t count; (count = getdents64(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < count;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        offsets.push_back(uint32_t(directory->names.size()));
        directory->names.append(entry->d_name, strlen(entry->d_name) + 1);
        types.push_back(entry->d_type);
      }
    }
  }
  close(fd);
  std::vector<uint32_t> order(offsets.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = uint32_t(i);
  }
  const char* names = directory->names.data();
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return strcmp(names + offsets[a], names + offsets[b]) < 0;
  });
  for (uint32_t i : order) {
    directory->offsets.push_back(offsets[i]);
    directory->types.push_back(types[i]);
  }
  return !order.empty();
}

void joinPath(const std::string& directory, const char* name, std::string* path) {
  path->assign(directory);
  if (path->back() != '/') {
    path->push_back('/');
  }
  path->append(name);
}

// The directory tree, its batches and the threads that list them.
class Walk {
 public:
  explicit Walk(unsigned threads) : fThreads(threads) {
    fWindow = std::max<size_t>(256, 128 * threads);
  }

  void run(const char* path) {
    Lister own;
    std::string out;
    unsigned int type = own.listEntry(path, DT_UNKNOWN, path, &out);
    fwrite(out.data(), 1, out.size(), stdout);
    if (!S_ISDIR(type)) {
      return;
    }
    auto top = std::make_unique<Directory>();
    top->path = path;
    if (!readDirectory(path, top.get())) {
      return;
    }
    std::vector<std::thread> workers;
    for (unsigned t = 0; fThreads > 1 && t < fThreads; ++t) {
      workers.emplace_back([this] { work(); });
    }
    offer(top.get());
    std::vector<Directory*> stack = {top.get()};
    while (!stack.empty()) {
      Directory* directory = stack.back();
      if (directory->printedBatches == directory->batches.size()) {
        stack.pop_back();
        continue;
      }
      Batch* batch = directory->batches[directory->printedBatches].get();
      bool mine = false;
      {
        std::unique_lock<std::mutex> lock(fLock);
        fPrinting = directory;
        if (!batch->taken) {
          batch->taken = mine = true;
          fInFlight += batch->end - batch->begin;
        } else {
          fAwaited = batch;
          fListed.wait(lock, [batch] { return batch->done; });
        }
      }
      if (mine) {
        listBatch(batch, &own);
        batch->done = true;
      }
      Directory* below = nullptr;
      while (batch->printedMarks < batch->marks.size() && below == nullptr) {
        const Mark& mark = batch->marks[batch->printedMarks++];
        fwrite(batch->out.data() + batch->printedOut, 1, mark.outEnd - batch->printedOut, stdout);
        batch->printedOut = mark.outEnd;
        below = mark.below;
      }
      if (below != nullptr) {
        stack.push_back(below);
        continue;
      }
      fwrite(batch->out.data() + batch->printedOut, 1, batch->out.size() - batch->printedOut,
             stdout);
      bool wake;
      {
        std::lock_guard<std::mutex> lock(fLock);
        fInFlight -= batch->end - batch->begin;
        wake = fIdle > 0 && mayTake();
      }
      if (wake) {
        fRoom.notify_one();
      }
      // The batch itself stays, as the heap of batches to take may still point to it; its
      // buffer serves another batch.
      batch->out.clear();
      {
        std::lock_guard<std::mutex> lock(fLock);
        fSpare.push_back(std::move(batch->out));
      }
      ++directory->printedBatches;
    }
    {
      std::lock_guard<std::mutex> lock(fLock);
      fStopping = true;
    }
    fRoom.notify_all();
    for (std::thread& worker : workers) {
      worker.join();
    }
  }

 private:
  // Cuts the directory into batches, about two per thread, and hands them out, the first on top.
  void offer(Directory* directory) {
    size_t count = directory->offsets.size();
    size_t size = std::clamp<size_t>(count / (2 * fThreads), 1, kLargestBatch);
    for (size_t begin = 0; begin < count; begin += size) {
      auto batch = std::make_unique<Batch>();
      batch->directory = directory;
      batch->begin = begin;
      batch->end = std::min(count, begin + size);
      directory->batches.push_back(std::move(batch));
    }
    if (fThreads <= 1) {
      return;
    }
    bool wake;
    {
      std::lock_guard<std::mutex> lock(fLock);
      for (const std::unique_ptr<Batch>& batch : directory->batches) {
        fHeap.push_back(batch.get());
        std::push_heap(fHeap.begin(), fHeap.end(), later);
      }
      wake = fIdle > 0 && mayTake();
    }
    if (wake) {
      fRoom.notify_one();
    }
  }

  static bool later(const Batch* a, const Batch* b) { return before(b, a); }

  // Whether the first batch may be taken; drops first batches that the printer took.
  bool mayTake() {
    while (!fHeap.empty() && fHeap.front()->taken) {
      std::pop_heap(fHeap.begin(), fHeap.end(), later);
      fHeap.pop_back();
    }
    // The directory being printed may take a second window, as in the command.
    size_t windows = !fHeap.empty() && fHeap.front()->directory == fPrinting ? 2 : 1;
    return !fHeap.empty() &&
           fInFlight + fHeap.front()->end - fHeap.front()->begin <= windows * fWindow;
  }

  void work() {
    Lister lister;
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
      while (!fStopping && !mayTake()) {
        ++fIdle;
        fRoom.wait(lock);
        --fIdle;
      }
      if (fStopping) {
        return;
      }
      Batch* batch = fHeap.front();
      std::pop_heap(fHeap.begin(), fHeap.end(), later);
      fHeap.pop_back();
      batch->taken = true;
      fInFlight += batch->end - batch->begin;
      bool wake = fIdle > 0 && mayTake();
      lock.unlock();
      if (wake) {
        fRoom.notify_one();
      }
      listBatch(batch, &lister);
      lock.lock();
      batch->done = true;
      if (batch == fAwaited) {
        fListed.notify_one();
      }
    }
  }

  void listBatch(Batch* batch, Lister* lister) {
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (!fSpare.empty()) {
        batch->out = std::move(fSpare.back());
        fSpare.pop_back();
      }
    }
    Directory* directory = batch->directory;
    lister->enter(directory->path);
    for (size_t i = batch->begin; i < batch->end; ++i) {
      const char* name = directory->names.data() + directory->offsets[i];
      joinPath(directory->path, name, &lister->shown);
      unsigned int type = lister->listEntry(name, directory->types[i], lister->shown, &batch->out);
      if (directory->types[i] == DT_DIR && S_ISDIR(type)) {
        auto below = std::make_unique<Directory>();
        below->place = directory->place;
        below->place.push_back(uint32_t(i));
        below->path = lister->shown;
        if (readDirectory(name, below.get())) {
          batch->marks.push_back({batch->out.size(), below.get()});
          offer(below.get());
          std::lock_guard<std::mutex> lock(fLock);
          fDirectories.push_back(std::move(below));
        }
      }
    }
  }

  unsigned fThreads;
  size_t fWindow;
  std::mutex fLock;
  std::condition_variable fRoom;
  std::condition_variable fListed;
  /// The buffers of batches printed, for the next batches to list into.
  std::vector<std::string> fSpare;
  /// The batches to take, the first in depth-first order on top.
  std::vector<Batch*> fHeap;
  // Every directory read, kept to the end with its batches, to which the heap may point.
  std::vector<std::unique_ptr<Directory>> fDirectories;
  size_t fInFlight = 0;
  unsigned fIdle = 0;
  Batch* fAwaited = nullptr;
  Directory* fPrinting = nullptr;
  bool fStopping = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: BARE_THREADS=N bare_walk PATH\n");
    return 2;
  }
  gStart = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const char* given = getenv("BARE_THREADS");
  unsigned threads = given != nullptr ? unsigned(atoi(given)) : 1;
  Walk walk(threads < 1 ? 1 : threads);
  walk.run(argv[1]);
  fflush(stdout);
  return 0;
}
