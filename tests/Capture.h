#pragma once

#include <functional>
#include <string>
#include <vector>

/// Runs the function with standard output sent to a temporary file, and gives what it printed.
std::string captureStdout(const std::function<void()>& body);

struct ChildRun {
  std::string out;
  /// What the child wrote to its standard error.
  std::string err;
  /// What a forked child printed to the trace descriptor it was handed.
  std::string trace;
  /// The exit status as a parent sees it (0 to 255), or -1 when the child did not exit.
  int exitStatus = -1;
  /// The signal that ended the child, or 0.
  int signal = 0;
};

/// Runs the function in a forked child, whose standard output and standard error are captured;
/// the function's return value becomes the exit status unless it ends the process itself.
ChildRun runInChild(const std::function<int(int traceFd)>& body);

/// Runs the function in a forked child whose standard output and standard error are a terminal,
/// and gives what the terminal got, without the carriage returns that it adds to each line end.
ChildRun runOnTerminal(const std::function<int()>& body);
