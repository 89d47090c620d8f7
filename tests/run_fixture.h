// Test support: runs scripts, or any piece of a run, in this process and
// observes the verdict through a process-end hook that throws instead of
// exiting.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/output.h"
#include "base/run_context.h"
#include "queue_environment.h"
#include "run/entry.h"
#include "run/reader.h"

namespace vexa::testing {

// The verdicts as a put run prints them.
inline constexpr const char* kSuccess = "\n\nVEXAPUT SUCCESS\n\n\n\n\n";
inline constexpr const char* kFailure = "\n\nVEXAPUT FAILURE\n\n\n\n\n";
// The verdicts as a get-and-compare run prints them.
inline constexpr const char* kCompareSuccess = "\n\nLUMOCOMP SUCCESS\n\n\n\n\n";
inline constexpr const char* kCompareFailure = "\n\nLUMOCOMP FAILURE\n\n\n\n\n";

struct RunResult {
  bool ended = false;  // EndRun was called
  int status = -1;     // the exit status EndRun chose
  std::string output;  // everything printed
};

inline void ThrowRunEnded(int status) { throw RunEnded{status}; }

// Runs `step` with output captured; reports whether and how EndRun ended it.
template <typename Step>
RunResult Observe(Step&& step) {
  RunResult result;
  SetProcessEnd(ThrowRunEnded);
  {
    OutputCapture capture(result.output);
    try {
      step();
    } catch (const RunEnded& end) {
      result.ended = true;
      result.status = end.status;
    }
  }
  SetProcessEnd(nullptr);
  return result;
}

// Starts a fresh run: every record reset, as at program start.
inline void FreshRun(int runMode = kPutMode) {
  run.input = nullptr;
  ResetRunState(runMode);
}

// Runs `step` with `script` as the run's input, read as from a file.
template <typename Step>
RunResult WithInput(std::string_view script, Step&& step) {
  std::string copy(script);
  std::FILE* input = fmemopen(copy.data(), copy.empty() ? 1 : copy.size(), "rb");
  if (copy.empty()) std::fgetc(input);  // an empty script: start at its end
  std::FILE* previous = run.input;
  run.input = input;
  RunResult result = Observe(step);
  std::fclose(input);
  run.input = previous;
  return result;
}

// Reads `script` as the program would from a file, after a fresh start, up to
// and including the verdict (FinishRun). The queue is the test environment's
// queue Q1 on its default queue manager, as if named on the command line.
inline RunResult RunScript(std::string_view script, int runMode = kPutMode) {
  FreshRun(runMode);
  std::memcpy(run.queueName, kTestQueue, std::strlen(kTestQueue));
  return WithInput(script, [&] {
    ReadScript(runMode);
    FinishRun(runMode);
  });
}

// Reads `script` on top of the run as it stands (no fresh start) and stops
// before FinishRun, so a test can change a flag between two parts of a script
// as a keyword set would.
inline RunResult ReadMore(std::string_view script, int runMode = kPutMode) {
  return WithInput(script, [&] { ReadScript(runMode); });
}

// Reads `script` after a fresh start and stops before FinishRun, so a test can
// look at what was composed. `ended` tells whether the script itself ended the run.
inline RunResult ReadOnly(std::string_view script, int runMode = kPutMode) {
  FreshRun(runMode);
  return ReadMore(script, runMode);
}

}  // namespace vexa::testing
