#pragma once

// The built sorv_attr run on real files in a temporary directory, with its standard output,
// standard error and exit status.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/CommandFixture.h"

struct ToolRun {
  std::string out;
  std::string err;
  int status = -1;
};

class ToolFixture : public CommandFixture {
 protected:
  std::vector<std::string> toolLine(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {SORV_ATTR_PATH};
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  /// Runs the tool from the test directory, both outputs into pipes.
  ToolRun tool(const std::vector<std::string>& args) {
    std::vector<std::string> command = toolLine(args);
    ChildRun run = runInChild([&](int errorFd) {
      dup2(errorFd, 2);
      enterDirectory();
      execute(command);
      return 127;
    });
    return {run.out, run.trace, run.exitStatus};
  }

  /// Runs the tool with a terminal as standard output; gives what the terminal got without
  /// the carriage returns it adds.
  ToolRun toolOnTerminal(const std::vector<std::string>& args) {
    std::vector<std::string> command = toolLine(args);
    ChildRun run = runOnTerminal([&] {
      enterDirectory();
      execute(command);
      return 127;
    });
    return {run.out, "", run.exitStatus};
  }

  /// Runs a shell command in the test directory with $A the tool; its standard output, and
  /// its exit status in status.
  std::string shell(const std::string& command, int* status = nullptr) {
    std::string line = "cd '" + root + "' && A='" SORV_ATTR_PATH "' && { " + command + "; }";
    FILE* pipe = popen(line.c_str(), "r");
    std::string out;
    char block[4096];
    size_t read;
    while (pipe != nullptr && (read = fread(block, 1, sizeof block, pipe)) > 0) {
      out.append(block, read);
    }
    int ended = pipe != nullptr ? pclose(pipe) : -1;
    if (status != nullptr) {
      *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    }
    return out;
  }

  /// The stored value of a kernel attribute, or "<none>".
  std::string stored(const std::string& name, const std::string& kernelName) {
    std::vector<char> value(65536);
    ssize_t size = lgetxattr(at(name).c_str(), kernelName.c_str(), value.data(), value.size());
    return size < 0 ? "<none>" : std::string(value.data(), size_t(size));
  }

  /// The lines given by kernel name, in the order in which the kernel lists the names, as the
  /// tool prints them; every one of them must be there.
  std::string inKernelOrder(const std::string& name,
                            const std::map<std::string, std::string>& lines) {
    return ::inKernelOrder(at(name), lines);
  }
};
