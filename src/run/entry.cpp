// Start-up, the command line, help, the run's buffers and the end of input.
#include "run/entry.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "base/output.h"
#include "base/run_context.h"
#include "queue/session.h"
#include "run/help_text.h"

namespace vexa {

namespace {

// The whole argument must equal one of the four spellings, so a longer one such as "-help" is not
// a help request.
bool IsHelpRequest(const char* argument) {
  const std::string_view a(argument);
  return a == "/?" || a == "-?" || a == "-h" || a == "--help";
}

// Copies a name argument into a 48-byte zero-filled field; refuses a longer one.
void TakeName(char (&field)[kNameLength], const char* name, const char* what, int runMode) {
  // A name of exactly 48 characters is taken and fills the field with no zero byte after it. An
  // empty name leaves the field all zero bytes.
  const std::size_t length = std::strlen(name);
  if (length > static_cast<std::size_t>(kNameLength)) {
    FailRun(runMode, Level::Below2, "\nThe %s name, %s, is longer than %d characters\n", what, name, kNameLength);
  }
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name, length);
}

}  // namespace

void PrintTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  char date[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  std::strftime(date, sizeof date, "%m/%d/%y", &local);
  Print(Level::Always, "\nTime:\t%s\t", time);
  // The date comes as month/day/year and is shown as day/month/year.
  Print(Level::Always, "Date:\t%.2s", date + 3);
  Print(Level::Always, "%.1s", date + 2);
  Print(Level::Always, "%.2s", date);
  Print(Level::Always, "%.1s", date + 5);
  Print(Level::Always, "%.2s", date + 6);
}

int SelectRunMode(char** argv, int) {
  if (argv == nullptr || argv[0] == nullptr) return kPutMode;
  // Only the part after the last '/' is compared, so "/opt/bin/vexaget" selects get mode and
  // "vexaget2" does not.
  const char* slash = std::strrchr(argv[0], '/');
  const std::string_view name = slash != nullptr ? slash + 1 : argv[0];
  return name == "vexaget" ? kGetMode : kPutMode;
}

void StartRun(int argc, char** argv, int runMode) {
  // Help is given only when it is the sole argument; any other argument count runs normally.
  if (argc == 2 && IsHelpRequest(argv[1])) {
    ShowHelp();
    EndRun(99, runMode);
  }
  Print(Level::Always, "\n\nprogram started\n");
  ResetRunState(runMode);
}

void TakeArguments(int argc, char** argv, int runMode) {
  // The positional arguments are: 1 queue, 2 queue manager, 3 script, 4 duplicate count.
  const int count = argc - 1;
  if (count >= 2) {
    TakeName(run.queueManagerName, argv[2], "queue manager", runMode);
  } else {
    std::memset(run.queueManagerName, 0, sizeof run.queueManagerName);
  }
  if (count >= 1) TakeName(run.queueName, argv[1], "queue", runMode);
  run.duplicateCount = 1;
  // The count is read only when exactly four arguments are given; three or fewer keep 1.
  if (count == 4) {
    // A whole number of at least 1 in plain decimal digits: no blank, no sign.
    const char* text = argv[4];
    std::int64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
      // Growth stops once the value passes INT_MAX, so the 64-bit value stays at most INT_MAX*10+9
      // and cannot overflow. For "99999999999" the tenth digit takes it past INT_MAX, the eleventh
      // is skipped, and the count is refused.
      if (value <= INT_MAX) value = value * 10 + (*p - '0');
    }
    // At least one digit and nothing after the digits: "", "+5" and "12a" fail here, and "0" fails
    // on value < 1.
    const bool digitsOnly = p != text && *p == '\0';
    if (digitsOnly && value > INT_MAX) Print(Level::Below2, "\nThe duplicate count can be at most %d", INT_MAX);
    if (!digitsOnly || value < 1 || value > INT_MAX) {
      FailRun(runMode, Level::Below2, "\nThe duplicate count, %s, must be a whole number of at least 1\n", text);
    }
    run.duplicateCount = static_cast<std::int32_t>(value);
    Print(Level::Below2, "%d", run.duplicateCount);
  }
}

void OpenScript(int argc, char** argv, int runMode) {
  if (argc - 1 < 3) {
    run.input = stdin;
    return;
  }
  const char* name = argv[3];
  run.input = std::fopen(name, "rb");
  if (run.input == nullptr) {
    RefuseFile(name, "could not be opened", runMode);
  }
  Print(Level::Always, "%s\n", name);
}

void FinishRun(int runMode) {
  // The session runs only after a TESTEND. The TESTSTART/TESTEND balance is checked after it, so
  // an unbalanced script has already reached the queue.
  if (run.testCompleted == 1) {
    RunSession();
    // The verdict line appears only in get mode at debug level 1.
    if (runMode == kGetMode && run.debugLevel == 1) ShowComparisonResult();
  }
  if (run.testOpen) {
    FailRun(runMode, Level::Below2, "Number of TESTSTARTs and TESTENDs do not match\n");
  }
  EndRun(run.exitCode, runMode);
}

void ShowHelp() {
  Print(Level::Always, "%s", kHelpText);
  run.exitCode = 99;
}

void ShowComparisonResult() {
  // By status, so an empty queue (reason 2033) shows the no-message line.
  switch (ExitStatus(run.exitCode)) {
    case 0:
      Print(Level::Always, "\n      TEST PASSED     \nThe got message was identical to the dat file used\n");
      break;
    case kStatusFailure:
      Print(Level::Always, "\n !!!!!TEST FAILED!!!!!\nThe got message was different to the dat file used\n");
      break;
    case kStatusNoMessage:
      Print(Level::Always, "\n !!!!!TEST FAILED!!!!!\nThere is no message to get\n");
      break;
    // Other statuses, such as an MQGET warning, print no verdict.
    default:
      break;
  }
}

}  // namespace vexa
