/*
 * Collects what test code prints. One way points descriptor 1 of this process at a temporary file;
 * two others fork, so the code may end its process, and read its output from pipes or a
 * pseudo-terminal. They read before waitpid, since a child blocked on a full pipe would never
 * exit.
 */
#include "tests/Capture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::string captureStdout(const std::function<void()>& body) {
  // Text buffered earlier would otherwise be flushed into the temporary file and count as the
  // body's output.
  fflush(stdout);
  FILE* file = tmpfile();
  int saved = dup(1);
  dup2(fileno(file), 1);
  body();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  rewind(file);
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, count);
  }
  fclose(file);
  return text;
}

namespace {

// Reads the pipes to their ends; false when the child went silent for too long.
bool drain(const int (&fds)[3], ChildRun* run) {
  pollfd polled[3];
  std::string* texts[3] = {&run->out, &run->err, &run->trace};
  for (int i = 0; i < 3; ++i) {
    polled[i] = {fds[i], POLLIN, 0};
  }
  int open = 3;
  char buffer[4096];
  while (open > 0) {
    // The 20 seconds start anew with each poll, so they limit silence on all three pipes, not the
    // child's whole run.
    if (poll(polled, 3, 20000) <= 0) {
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) {
        continue;
      }
      ssize_t count = read(polled[i].fd, buffer, sizeof buffer);
      if (count <= 0) {
        polled[i].fd = -1;
        --open;
      } else {
        texts[i]->append(buffer, size_t(count));
      }
    }
  }
  return true;
}

}  // namespace

ChildRun runInChild(const std::function<int(int traceFd)>& body) {
  int outPipe[2];
  int errPipe[2];
  int tracePipe[2];
  ChildRun run;
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(tracePipe) != 0) {
    return run;
  }
  // fork copies unflushed buffers, and the child's exit would print them a second time.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    close(tracePipe[0]);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[1]);
    close(errPipe[1]);
    int status = body(tracePipe[1]);
    exit(status);
  }
  // A pipe ends only when each write end is closed, so drain would wait in vain while the parent
  // held one.
  close(outPipe[1]);
  close(errPipe[1]);
  close(tracePipe[1]);
  if (!drain({outPipe[0], errPipe[0], tracePipe[0]}, &run)) {
    kill(pid, SIGKILL);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  close(tracePipe[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) {
      run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    }
  }
  return run;
}

ChildRun runOnTerminal(const std::function<int()>& body) {
  ChildRun run;
  fflush(stdout);
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    exit(body());
  }
  if (pid < 0) {
    return run;
  }
  char buffer[4096];
  ssize_t count;
  // On Linux the read fails with EIO once the child's side is closed, so a negative count is a
  // normal end too.
  while ((count = read(terminal, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      if (buffer[i] != '\r') {
        run.out.push_back(buffer[i]);
      }
    }
  }
  close(terminal);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  }
  return run;
}
