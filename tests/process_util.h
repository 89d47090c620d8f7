// Test support: runs one of the built executables with arguments and standard
// input, and collects its standard output and exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vexa::testing {

struct ProcessResult {
  int status = -1;     // exit status, or -1 when the process did not exit normally
  std::string output;  // standard output
};

// A program started by StartProgram and not yet finished.
struct RunningProgram {
  pid_t pid = -1;
  int input = -1;   // write end of its standard input
  int output = -1;  // read end of its standard output
  bool ended = false;
  int wstatus = 0;
};

// Starts `program` (a path) with `args`. Standard error is left alone unless
// `mergeStderr`.
inline RunningProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                                   bool mergeStderr = false) {
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0) return {};
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return {};
  }
  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
    return {};
  }
  if (pid == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    if (mergeStderr) dup2(fromChild[1], STDERR_FILENO);
    close(toChild[0]);
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  RunningProgram running;
  running.pid = pid;
  running.input = toChild[1];
  running.output = fromChild[0];
  return running;
}

// True once the program has ended (it is then reaped); never waits.
inline bool HasEnded(RunningProgram& running) {
  if (!running.ended && running.pid > 0 && waitpid(running.pid, &running.wstatus, WNOHANG) == running.pid) {
    running.ended = true;
  }
  return running.ended;
}

// Writes `input` to the program's standard input, closes it, then collects
// everything it prints until it ends.
inline ProcessResult FinishProgram(RunningProgram& running, const std::string& input = "") {
  if (running.pid <= 0) return {};
  // Inputs here are small enough not to fill the pipe while the child waits
  // to write.
  std::size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = write(running.input, input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(running.input);
  ProcessResult result;
  char buffer[65536];
  ssize_t n;
  while ((n = read(running.output, buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(running.output);
  if (!running.ended) waitpid(running.pid, &running.wstatus, 0);
  running.ended = true;
  result.status = WIFEXITED(running.wstatus) ? WEXITSTATUS(running.wstatus) : -1;
  return result;
}

// Runs `program` (a path) with `args`; `input` is written to its standard
// input. Standard error is left alone unless `mergeStderr`.
inline ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input = "", bool mergeStderr = false) {
  RunningProgram running = StartProgram(program, args, mergeStderr);
  return FinishProgram(running, input);
}

// Runs `program` with `args` and its standard output collected, as RunProgram
// does, but ends it (SIGKILL, status -1) when it has not finished within
// `limit`, so that a run that blocks cannot hang the test. Without `input` the
// program starts with its standard input closed.
inline ProcessResult RunProgramWithin(std::chrono::milliseconds limit, const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::optional<std::string>& input = std::string()) {
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (input.has_value()) {
      dup2(toChild[0], STDIN_FILENO);
    } else {
      close(STDIN_FILENO);
    }
    dup2(fromChild[1], STDOUT_FILENO);
    close(toChild[0]);
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  // Inputs here are small enough for the pipe: writing cannot block.
  const std::string text = input.value_or("");
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(toChild[1], text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(toChild[1]);
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watch{fromChild[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&watch, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fromChild[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = !killed && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

inline std::string BinaryPath(const std::string& name) { return std::string(VEXA_BIN_DIR) + "/" + name; }

}  // namespace vexa::testing
