// A host of a user's that loads the shared library with dlopen, lists the attributes of a file
// from several threads, and unloads it again, round after round in one process. In each round
// one of the threads that listed ends only after the library was unloaded, as a thread of a
// host's pool does: whatever the library keeps for a thread must not outlive it in a way that
// crashes that thread's exit, and each load must leave nothing behind that the next loads run
// out of (thread keys among them).
//
// It does not link the library: it takes sorv::list and the call that installs the machine's
// storage by their symbols from each load, and installs the storage before it lists, as every
// caller of the library does.
//
// Usage: unload LIBRARY ROUNDS (its file lies in a directory of its own in /dev/shm, a tmpfs, or
// in /tmp when that file system holds no user extended attributes)

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sorv/attributes.h"

namespace {

// sorv::list(std::string_view, sorv::values), as the Itanium C++ ABI names it.
constexpr const char kListSymbol[] =
    "_ZN4sorv4listESt17basic_string_viewIcSt11char_traitsIcEENS_6valuesE";
// The function of that symbol, not the overload for std::filesystem::path.
using List = sorv::result<std::vector<sorv::attribute>> (*)(std::string_view, sorv::values) noexcept;
// linuxos::installLinuxStorage() of linux/LinuxStorage.h.
constexpr const char kInstallSymbol[] = "_ZN7linuxos19installLinuxStorageEv";
using Install = void (*)();

// Threads that list and end before the library is unloaded, beside the one that ends after.
constexpr int kThreadsPerRound = 3;

struct Lister {
  List list = nullptr;
  const std::string* path = nullptr;
  // What went wrong, or empty.
  std::string fault;
  // For the thread that ends after the unload: it posts listed when it has listed and then
  // waits for unloaded.
  sem_t* listed = nullptr;
  sem_t* unloaded = nullptr;
};

// What the library lists for the file: its typed attribute and its plain one, as type names
// and sizes, which come from the library's own tables, in the order of their names.
std::string listedRows(const Lister& lister) {
  sorv::result<std::vector<sorv::attribute>> found = lister.list(*lister.path, sorv::values::read);
  if (!found) {
    return "list failed: " + found.error().message();
  }
  std::vector<std::string> rows;
  for (const sorv::attribute& each : *found) {
    rows.push_back(each.name + " " + each.type_name + " " + std::to_string(each.size) + ";");
  }
  std::sort(rows.begin(), rows.end());
  std::string text;
  for (const std::string& row : rows) {
    text += row;
  }
  return text;
}

void* listOnce(void* argument) {
  Lister* lister = static_cast<Lister*>(argument);
  std::string text = listedRows(*lister);
  if (text != "Title Text 5;user.note Raw 5;") {
    lister->fault = text;
  }
  if (lister->listed != nullptr) {
    sem_post(lister->listed);
    while (sem_wait(lister->unloaded) != 0) {
    }
  }
  return nullptr;
}

// One round: load, list on several threads, unload, and let the last thread end. Gives the
// fault, or empty.
std::string round(const char* library, const std::string& path) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return std::string("dlopen: ") + dlerror();
  }
  List list = reinterpret_cast<List>(dlsym(handle, kListSymbol));
  Install install =
      list != nullptr ? reinterpret_cast<Install>(dlsym(handle, kInstallSymbol)) : nullptr;
  if (install == nullptr) {
    std::string fault = std::string("dlsym: ") + dlerror();
    dlclose(handle);
    return fault;
  }
  install();
  sem_t listed;
  sem_t unloaded;
  sem_init(&listed, 0, 0);
  sem_init(&unloaded, 0, 0);

  std::vector<Lister> listers(kThreadsPerRound + 1);
  std::vector<pthread_t> threads(listers.size());
  std::vector<bool> started(listers.size(), false);
  for (size_t i = 0; i < listers.size(); ++i) {
    listers[i].list = list;
    listers[i].path = &path;
    if (i == 0) {
      listers[i].listed = &listed;
      listers[i].unloaded = &unloaded;
    }
    started[i] = pthread_create(&threads[i], nullptr, listOnce, &listers[i]) == 0;
  }
  for (size_t i = 1; i < listers.size(); ++i) {
    if (started[i]) {
      pthread_join(threads[i], nullptr);
    }
  }
  if (started[0]) {
    while (sem_wait(&listed) != 0) {
    }
  }
  std::string fault;
  if (dlclose(handle) != 0) {
    fault = std::string("dlclose: ") + dlerror();
  }
  // Only now may the first thread end.
  sem_post(&unloaded);
  if (started[0]) {
    pthread_join(threads[0], nullptr);
  }
  sem_destroy(&listed);
  sem_destroy(&unloaded);
  for (size_t i = 0; i < listers.size(); ++i) {
    if (!started[i] && fault.empty()) {
      fault = "a thread could not be started";
    }
    if (!listers[i].fault.empty() && fault.empty()) {
      fault = listers[i].fault;
    }
  }
  return fault;
}

}  // namespace

// Makes the file in a new directory of the first place that holds its attributes; gives the
// directory, or empty.
std::string madeFile() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string made = std::string(base) + "/unload.XXXXXX";
    if (mkdtemp(made.data()) == nullptr) {
      continue;
    }
    std::string path = made + "/file";
    if (FILE* file = fopen(path.c_str(), "w")) {
      fclose(file);
    }
    if (lsetxattr(path.c_str(), "user.beos.Title", "CSTRhello", 9, 0) == 0 &&
        lsetxattr(path.c_str(), "user.note", "plain", 5, 0) == 0) {
      return made;
    }
    remove(path.c_str());
    rmdir(made.c_str());
  }
  return "";
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: unload LIBRARY ROUNDS\n");
    return 2;
  }
  std::string made = madeFile();
  if (made.empty()) {
    fprintf(stderr, "unload: neither /dev/shm nor /tmp holds user extended attributes\n");
    return 1;
  }
  std::string path = made + "/file";
  int rounds = atoi(argv[2]);
  int status = 0;
  for (int i = 1; i <= rounds; ++i) {
    std::string fault = round(argv[1], path);
    if (!fault.empty()) {
      fprintf(stderr, "unload: round %d: %s\n", i, fault.c_str());
      status = 1;
      break;
    }
  }
  remove(path.c_str());
  rmdir(made.c_str());
  if (status == 0) {
    printf("loaded, listed on %d threads and unloaded %d times\n", kThreadsPerRound + 1, rounds);
  }
  return status;
}
