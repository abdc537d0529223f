#pragma once

// A temporary directory of real files with real extended attributes, and the built command run on
// them with a MIME database of the directory's own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/Capture.h"
#include "tests/KernelOrder.h"
#include "tests/TableText.h"

class CommandFixture : public ::testing::Test {
 protected:
  /// Makes the directory under base; false when that is not possible.
  bool makeDirectory(const std::string& base) {
    std::string pattern = base + "/sorv_test.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      return false;
    }
    root = name.data();
    chmod(root.c_str(), 0755);
    return true;
  }

  void SetUp() override { ASSERT_TRUE(makeDirectory("/tmp")); }

  void TearDown() override {
    if (!root.empty()) {
      std::string command = "rm -rf --one-file-system '" + root + "'";
      EXPECT_EQ(system(command.c_str()), 0);
    }
  }

  std::string at(const std::string& name) const { return root + "/" + name; }

  void makeFile(const std::string& name) { std::ofstream(at(name)) << "content"; }

  void setAttr(const std::string& name, const std::string& kernelName, const std::string& value) {
    ASSERT_EQ(lsetxattr(at(name).c_str(), kernelName.c_str(), value.data(), value.size(), 0), 0)
        << kernelName << ": " << strerror(errno);
  }

  void setTyped(const std::string& name, const std::string& attr, const char type[5],
                const std::string& bytes) {
    setAttr(name, "user.beos." + attr, std::string(type, 4) + bytes);
  }

  void writeSchema(const std::string& type, const std::string& text) {
    std::string directory = at("share/sorv_listattr/mime/" + type.substr(0, type.find('/')));
    std::string command = "mkdir -p '" + directory + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    std::ofstream(at("share/sorv_listattr/mime/" + type)) << text;
  }

  // The table of a file whose rows are given by kernel name; they come in the order in which
  // the kernel lists the names, as the command prints them.
  std::string table(const std::string& name, const std::map<std::string, std::string>& rows) {
    return kTableHeader + inKernelOrder(at(name), rows) + "\n";
  }

  /// The command line that runs the command with these arguments, behind a prefix command.
  std::vector<std::string> commandLine(const std::vector<std::string>& args,
                                       const std::vector<std::string>& prefix = {}) const {
    std::vector<std::string> command = prefix;
    command.push_back(SORV_LISTATTR_PATH);
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  /// Sets up a child process to run the command: its MIME database and its working directory.
  void enterDirectory() const {
    setenv("XDG_DATA_HOME", at("share").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/nonexistent", 1);
    setenv("HOME", root.c_str(), 1);
    if (chdir(root.c_str()) != 0) {
      _exit(126);
    }
  }

  static void execute(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& arg : command) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }

  // Runs the command from the test directory, its standard output into a pipe.
  ChildRun run(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> command = commandLine(args, prefix);
    return runInChild([&](int) {
      enterDirectory();
      execute(command);
      return 127;
    });
  }

  std::string root;
};

/// Whether the tests run under the address or the thread sanitizer, which reserve more address
/// space than any limit on it allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

inline bool canDropToNobody() {
  return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

inline const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534",
                                                   "--regid=65534", "--clear-groups"};
