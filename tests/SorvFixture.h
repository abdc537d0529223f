#pragma once

// Real files with real extended attributes for the tests of sorv/attributes.h: a directory on
// tmpfs, which holds larger values than a small ext4 inode, with a MIME database of its own.

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/KernelOrder.h"
#include "tests/MachineStorage.h"

/// The directory of the process's test files. The machine's storage reads the data directories
/// once per process, so XDG_DATA_HOME points into it before any test runs.
class SorvDirectory {
 public:
  SorvDirectory() {
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(base) + "/sorv_layer.XXXXXX";
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      if (mkdtemp(name.data()) == nullptr) {
        continue;
      }
      // A file system without user extended attributes cannot hold the tests' files.
      std::string probe = std::string(name.data()) + "/probe";
      std::ofstream(probe) << "";
      bool usable = lsetxattr(probe.c_str(), "user.probe", "x", 1, 0) == 0;
      unlink(probe.c_str());
      if (usable) {
        fPath = name.data();
        break;
      }
      rmdir(name.data());
    }
    setenv("XDG_DATA_HOME", (fPath + "/share").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/nonexistent", 1);
  }
  ~SorvDirectory() {
    if (!fPath.empty() && system(("rm -rf --one-file-system '" + fPath + "'").c_str()) != 0) {
      fprintf(stderr, "could not remove %s\n", fPath.c_str());
    }
  }
  SorvDirectory(const SorvDirectory&) = delete;
  SorvDirectory& operator=(const SorvDirectory&) = delete;

  const std::string& path() const { return fPath; }

 private:
  std::string fPath;
};

inline SorvDirectory gSorvDirectory;

/// A file of the test's own name in the directory, and ways to set and read its extended
/// attributes without the library.
class SorvTest : public MachineStorageTest {
 protected:
  void SetUp() override {
    MachineStorageTest::SetUp();
    ASSERT_FALSE(gSorvDirectory.path().empty()) << "no directory with user extended attributes";
    path = at(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream(path) << "content";
  }

  static std::string at(const std::string& name) { return gSorvDirectory.path() + "/" + name; }

  void setAttr(const std::string& kernelName, const std::string& value) const {
    ASSERT_EQ(lsetxattr(path.c_str(), kernelName.c_str(), value.data(), value.size(), 0), 0)
        << kernelName << ": " << strerror(errno);
  }

  /// The stored value of the extended attribute, or "<none>".
  std::string stored(const std::string& kernelName) const { return storedAt(path, kernelName); }

  static std::string storedAt(const std::string& file, const std::string& kernelName) {
    std::vector<char> value(65536);
    ssize_t size = lgetxattr(file.c_str(), kernelName.c_str(), value.data(), value.size());
    return size < 0 ? "<none>" : std::string(value.data(), size_t(size));
  }

  /// Every extended attribute of the file with its stored value, in the kernel's order.
  std::string state() const {
    std::string text;
    for (const std::string& name : kernelNames(path)) {
      text += name + "=" + stored(name) + "\n";
    }
    return text;
  }

  static void writeSchema(const std::string& type, const std::string& text) {
    std::string directory =
        gSorvDirectory.path() + "/share/sorv_listattr/mime/" + type.substr(0, type.find('/'));
    ASSERT_EQ(system(("mkdir -p '" + directory + "'").c_str()), 0);
    std::ofstream(gSorvDirectory.path() + "/share/sorv_listattr/mime/" + type) << text;
  }

  std::string path;
};
