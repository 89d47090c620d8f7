// The end of every run, the one failure path, and the one way to obtain a
// buffer. EndRun prints the
// verdict and ends the process; its very last step (flush, then exit) sits
// behind a hook that tests replace, so a test can observe a verdict and its
// exit status without a new process.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/output.h"

namespace vexa {

// Exit statuses. A process status is one byte, so the reason codes that a
// get-and-compare run can end with are given fixed values.
inline constexpr int kStatusFailure = 1;     // a failure or a difference
inline constexpr int kStatusNoMessage = 2;   // reason 2033: the queue was empty
inline constexpr int kStatusTruncated = 3;   // reason 2080: the message stayed longer than the buffer
inline constexpr int kStatusGetWarning = 4;  // any other reason code: another MQGET warning

// The exit status of a run that ends with `code`: 0 for help (99) and for
// codes of 0 or less, 1 for 1, and the fixed values above for reason codes.
int ExitStatus(std::int32_t code);

// Prints the verdict for `code` and ends the process with ExitStatus(code).
// A reason code is printed with the status it maps to. Never returns.
[[noreturn]] void EndRun(std::int32_t code, int runMode);

// The last step of EndRun: flush the output, then end the process with
// `status`. Tests install a hook that throws RunEnded instead; the hook must
// not return.
using ProcessEnd = void (*)(int status);
void SetProcessEnd(ProcessEnd hook);

// What a test's ProcessEnd hook throws.
struct RunEnded {
  int status;
};

// The one failure path: prints the printf-style message at `level` (if any),
// sets run.exitCode to 1 and ends the run with the failure verdict.
[[noreturn]] void FailRun(int runMode);
[[noreturn]] void FailRun(int runMode, Level level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A file that the run cannot take: "\nThe file, ", the name as its exact
// bytes, ", ", the reason and "\n\n" at every level; then FailRun.
[[noreturn]] void RefuseFile(std::string_view name, const char* reason, int runMode);

// Obtains `size` bytes into `place` (replacing what it held) and returns
// `size`. When no memory is left: "Insufficient memory available", exit code
// 1, EndRun.
std::int32_t AllocateBuffer(std::int64_t size, std::unique_ptr<std::uint8_t[]>& place, int runMode);

}  // namespace vexa
