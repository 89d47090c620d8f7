// Run control: start-up, the command line, the help text, the run's buffers
// and the verdict that ends every run.
#pragma once

#include <cstdint>
#include <memory>

namespace vexa {

void PrintTimeStamp();
// The same program is built twice: started as "vexaget" (any folder) it runs
// in get-and-compare mode, under any other name in put mode.
int SelectRunMode(char** argv, int runMode);
// Help check, banner, buffers, ResetRunState. argc counts the program name.
void StartRun(int argc, char** argv, int runMode);
// Queue name, queue manager name and duplicate count from the command line.
void TakeArguments(int argc, char** argv, int runMode);
// Opens the script named by the third argument, else uses standard input.
void OpenScript(int argc, char** argv, int runMode);
// After the last record: the session, the TESTSTART/TESTEND balance, the verdict.
[[noreturn]] void FinishRun(int runMode);
void ShowHelp();
void ShowComparisonResult();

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

// Obtains `size` bytes into `place` (replacing what it held) and returns
// `size`. When no memory is left: "Insufficient memory available", exit code
// 1, EndRun.
std::int32_t AllocateBuffer(std::int64_t size, std::unique_ptr<std::uint8_t[]>& place, int runMode);

// Sets every run-wide record to its state before a script is read: run state,
// settings, section flags, composition, decode and data-section state. The
// program's start does this once; tests call it to begin a fresh run.
void ResetAllRecords(int runMode);

}  // namespace vexa
