// The walk in the process over the machine's storage, with another file put in place of a
// directory at the very moment the walk opens it: the races that a process swapping directories
// meets only by chance, made every time through the storage's directory calls.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "linux/LinuxStorage.h"
#include "sorv_attr/walk/CommandWalk.h"
#include "tests/Capture.h"
#include "tests/CommandFixture.h"

namespace {

using platform::DirectoryBuffer;
using platform::DirectoryEntries;
using platform::DirectoryHandle;

// The machine's storage, but that before the open of a directory of one name, the given time
// it is opened, the directory's path is exchanged with another's.
class SwappingStorage final : public platform::Storage {
 public:
  SwappingStorage(std::string name, int atOpen, std::string from, std::string to)
      : fName(std::move(name)), fAtOpen(atOpen), fFrom(std::move(from)), fTo(std::move(to)) {}

  int opens() {
    std::lock_guard<std::mutex> lock(fLock);
    return fOpens;
  }

  status_t openDirectory(const DirectoryHandle& at, const std::string& name,
                         DirectoryHandle* opened, uint64_t* device, uint64_t* inode) override {
    // One open at a time, so that the one that swaps finds the swap done, and so do all after.
    std::lock_guard<std::mutex> lock(fLock);
    if (name == fName && ++fOpens == fAtOpen) {
      EXPECT_EQ(renameat2(AT_FDCWD, fFrom.c_str(), AT_FDCWD, fTo.c_str(), RENAME_EXCHANGE), 0);
    }
    return fMachine.openDirectory(at, name, opened, device, inode);
  }

  platform::EntryInfo statEntry(const std::string& path) override {
    return fMachine.statEntry(path);
  }
  status_t probeVolume(int32_t volume, platform::VolumeInfo* info) override {
    return fMachine.probeVolume(volume, info);
  }
  status_t openNode(const std::string& path) override { return fMachine.openNode(path); }
  status_t followLink(const std::string& path, std::string* target) override {
    return fMachine.followLink(path, target);
  }
  status_t listAttrs(const std::string& path, platform::NodeIdentity* identity, bool values,
                     std::vector<platform::AttrRow>* attrs) override {
    return fMachine.listAttrs(path, identity, values, attrs);
  }
  status_t fetchAttr(const std::string& path, platform::NodeIdentity* identity, const char* name,
                     platform::AttrRow* attr) override {
    return fMachine.fetchAttr(path, identity, name, attr);
  }
  status_t writeAttr(const std::string& path, const char* name, type_code type,
                     std::string_view bytes, bool create) override {
    return fMachine.writeAttr(path, name, type, bytes, create);
  }
  status_t removeAttr(const std::string& path, const char* name) override {
    return fMachine.removeAttr(path, name);
  }
  status_t fetchAttrAtPath(const std::string& path, const char* name, bool follow,
                           platform::AttrRow* attr) override {
    return fMachine.fetchAttrAtPath(path, name, follow, attr);
  }
  status_t writeAttrAtPath(const std::string& path, const char* name, type_code type,
                           std::string_view bytes, bool create, bool follow) override {
    return fMachine.writeAttrAtPath(path, name, type, bytes, create, follow);
  }
  status_t removeAttrAtPath(const std::string& path, const char* name, bool follow) override {
    return fMachine.removeAttrAtPath(path, name, follow);
  }
  status_t writeKernelAttr(const std::string& path, const char* kernelName, std::string_view bytes,
                           bool create) override {
    return fMachine.writeKernelAttr(path, kernelName, bytes, create);
  }
  status_t removeKernelAttr(const std::string& path, const char* kernelName) override {
    return fMachine.removeKernelAttr(path, kernelName);
  }
  status_t renameAttr(const std::string& path, const char* oldName, const char* newName) override {
    return fMachine.renameAttr(path, oldName, newName);
  }
  status_t mimeSchema(const char* type, const BMessage** schema) override {
    return fMachine.mimeSchema(type, schema);
  }
  bool isTerminal(int fd) override { return fMachine.isTerminal(fd); }
  status_t workingDirectory(DirectoryHandle* handle) override {
    return fMachine.workingDirectory(handle);
  }
  status_t duplicateDirectory(const DirectoryHandle& directory, DirectoryHandle* copy) override {
    return fMachine.duplicateDirectory(directory, copy);
  }
  status_t readDirectory(const DirectoryHandle& directory, DirectoryBuffer* buffer,
                         DirectoryEntries* entries) override {
    return fMachine.readDirectory(directory, buffer, entries);
  }
  void closeDirectory(int handle) override { fMachine.closeDirectory(handle); }
  bool unshareWorkingDirectory() override { return fMachine.unshareWorkingDirectory(); }
  bool enterDirectory(const DirectoryHandle& directory) override {
    return fMachine.enterDirectory(directory);
  }

 private:
  platform::Storage& fMachine = linuxos::linuxStorage();
  std::string fName;
  int fAtOpen;
  std::string fFrom;
  std::string fTo;
  std::mutex fLock;
  int fOpens = 0;
};

class OnePath final : public sorv::walk::PathBatches {
 public:
  explicit OnePath(std::string path) : fPath(std::move(path)) {}
  bool next(std::vector<std::string>* paths, std::vector<std::string>* shown,
            std::string*) override {
    paths->clear();
    shown->clear();
    if (fGiven) {
      return false;
    }
    fGiven = true;
    paths->push_back(fPath);
    return true;
  }

 private:
  std::string fPath;
  bool fGiven = false;
};

class WalkSeamTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    for (const char* directory : {"root", "root/a", "root/a/deep", "out", "out/deep"}) {
      ASSERT_EQ(mkdir(at(directory).c_str(), 0755), 0);
    }
    for (const char* file : {"root/a/f", "root/a/deep/g", "root/z"}) {
      makeFile(file);
      setAttr(file, "user.n", "1");
    }
    for (const char* file : {"out/f", "out/deep/g"}) {
      makeFile(file);
      setAttr(file, "user.outside", "1");
    }
  }

  // Walks root with list -R on the storage, in a child of its own, whose output it gives;
  // standard error goes to the same pipe, so that the order of lines and messages shows.
  ChildRun walk(SwappingStorage* storage, unsigned int threads, size_t keptDirectories,
                int* opens) {
    ChildRun run = runInChild([&](int traceFd) {
      dup2(1, 2);
      enterDirectory();
      platform::setStorage(storage);
      sorv::attrtool::WalkOptions options;
      options.recursive = true;
      options.threads = threads;
      options.keptDirectories = keptDirectories;
      OnePath paths("root");
      bool walked = sorv::attrtool::walkPaths(paths, options);
      fflush(stdout);
      std::string count = std::to_string(storage->opens());
      if (write(traceFd, count.data(), count.size()) != ssize_t(count.size())) {
        return 127;
      }
      return walked ? 0 : 1;
    });
    *opens = run.trace.empty() ? -1 : std::stoi(run.trace);
    return run;
  }

  static std::string notListed(const std::string& path) {
    return "sorv_attr: " + path + ": " + platform::strerror(B_ENTRY_NOT_CONFIRMED) + "\n";
  }

  static std::string line(const std::string& path) {
    return path + "\tuser.n\tRaw (RAWT)\t1\tforeign\n";
  }
};

TEST_F(WalkSeamTest, ADirectorySwappedForALinkAsItIsOpenedIsNeverWalkedThrough) {
  ASSERT_EQ(symlink("../out", at("root/b").c_str()), 0);
  for (unsigned int threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SwappingStorage storage("a", 1, at("root/a"), at("root/b"));
    int opens = 0;
    ChildRun run = walk(&storage, threads, SIZE_MAX, &opens);
    EXPECT_EQ(opens, 1);
    // The link is refused as no directory would be, and a is not the directory listed.
    EXPECT_EQ(run.out, notListed("root/a") + line("root/z"));
    EXPECT_EQ(run.exitStatus, 1);
    // Back for the next round.
    ASSERT_EQ(
        renameat2(AT_FDCWD, at("root/a").c_str(), AT_FDCWD, at("root/b").c_str(), RENAME_EXCHANGE),
        0);
  }
}

TEST_F(WalkSeamTest, ADirectorySwappedForAnotherAsItIsOpenedIsNeverEntered) {
  for (unsigned int threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SwappingStorage storage("a", 1, at("root/a"), at("out"));
    int opens = 0;
    ChildRun run = walk(&storage, threads, SIZE_MAX, &opens);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(run.out, notListed("root/a") + line("root/z"));
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_EQ(
        renameat2(AT_FDCWD, at("root/a").c_str(), AT_FDCWD, at("out").c_str(), RENAME_EXCHANGE), 0);
  }
}

TEST_F(WalkSeamTest, ADirectorySwappedBeforeItIsOpenedAgainIsNeverEntered) {
  // Kept open nowhere: each run of a's entries opens it again from root, name by name, and the
  // second open of a meets the other directory, whatever was listed from a before it.
  for (unsigned int threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SwappingStorage storage("a", 2, at("root/a"), at("out"));
    int opens = 0;
    ChildRun run = walk(&storage, threads, 0, &opens);
    if (threads == 1) {
      // a's two runs, of one entry each, come one after the other: both find another
      // directory.
      EXPECT_EQ(run.out, notListed("root/a") + notListed("root/a") + line("root/z"));
      EXPECT_EQ(opens, 3);
    } else {
      // Which of the runs of a and of the directories below it meets the swap is up to the
      // threads; none of them lists anything of the other directory.
      EXPECT_EQ(run.out.find("outside"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(notListed("root/a")), std::string::npos) << run.out;
      std::string last = line("root/z");
      ASSERT_GE(run.out.size(), last.size());
      EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << run.out;
    }
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_EQ(
        renameat2(AT_FDCWD, at("root/a").c_str(), AT_FDCWD, at("out").c_str(), RENAME_EXCHANGE), 0);
  }
}

}  // namespace
