// Start-up, command line, help, buffers and the verdict that ends every run.
#include "run/entry.h"

#include <vexamq/mqi.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "compose/arena.h"
#include "compose/data_section.h"
#include "compose/decoder.h"
#include "headers/mqmd_keywords.h"
#include "queue/session.h"
#include "run/help_text.h"
#include "run/output.h"
#include "run/reader.h"
#include "run/run_state.h"
#include "run/section_flags.h"
#include "run/settings.h"

namespace vexa {

namespace {

void ExitProcess(int status) {
  FlushOutput();
  std::exit(status);
}

ProcessEnd processEnd = ExitProcess;

// Ends the run as a failure after printing `message` (at levels 0 and 1).
[[noreturn]] void Refuse(const char* message, const char* argument, int runMode) {
  Print(Level::Below2, message, argument);
  run.exitCode = 1;
  EndRun(run.exitCode, runMode);
}

bool IsHelpRequest(const char* argument) {
  const std::string_view a(argument);
  return a == "/?" || a == "-?" || a == "-h" || a == "--help";
}

// Copies a name argument into a 48-byte zero-filled field; refuses a longer one.
void TakeName(char (&field)[kNameLength], const char* name, const char* what, int runMode) {
  const std::size_t length = std::strlen(name);
  if (length > static_cast<std::size_t>(kNameLength)) {
    Print(Level::Below2, "\nThe %s name, %s, is longer than %d characters\n", what, name, kNameLength);
    run.exitCode = 1;
    EndRun(run.exitCode, runMode);
  }
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name, length);
}

}  // namespace

void SetProcessEnd(ProcessEnd hook) { processEnd = hook != nullptr ? hook : ExitProcess; }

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
  const char* slash = std::strrchr(argv[0], '/');
  const std::string_view name = slash != nullptr ? slash + 1 : argv[0];
  return name == "vexaget" ? kGetMode : kPutMode;
}

void StartRun(int argc, char** argv, int runMode) {
  if (argc == 2 && IsHelpRequest(argv[1])) {
    ShowHelp();
    EndRun(99, runMode);
  }
  Print(Level::Always, "\n\nprogram started\n");
  ResetAllRecords(runMode);
}

void TakeArguments(int argc, char** argv, int runMode) {
  const int count = argc - 1;
  if (count >= 2) {
    TakeName(run.queueManagerName, argv[2], "queue manager", runMode);
  } else {
    std::memset(run.queueManagerName, 0, sizeof run.queueManagerName);
  }
  if (count >= 1) TakeName(run.queueName, argv[1], "queue", runMode);
  run.duplicateCount = 1;
  if (count == 4) {
    // A whole number of at least 1 in plain decimal digits: no blank, no sign.
    const char* text = argv[4];
    std::int64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (value <= INT_MAX) value = value * 10 + (*p - '0');
    }
    const bool digitsOnly = p != text && *p == '\0';
    if (digitsOnly && value > INT_MAX) Print(Level::Below2, "\nThe duplicate count can be at most %d", INT_MAX);
    if (!digitsOnly || value < 1 || value > INT_MAX) {
      Refuse("\nThe duplicate count, %s, must be a whole number of at least 1\n", text, runMode);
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
    Print(Level::Always, "\nThe file, %s, could not be opened\n\n", name);
    run.exitCode = 1;
    EndRun(run.exitCode, runMode);
  }
  Print(Level::Always, "%s\n", name);
}

void FinishRun(int runMode) {
  if (run.testCompleted == 1) {
    RunSession();
    if (runMode == kGetMode && run.debugLevel == 1) ShowComparisonResult();
  }
  if (run.testOpen) {
    Print(Level::Below2, "Number of TESTSTARTs and TESTENDs do not match\n");
    run.exitCode = 1;
    EndRun(run.exitCode, runMode);
  }
  EndRun(run.exitCode, runMode);
}

int ExitStatus(std::int32_t code) {
  if (code <= 0 || code == 99) return 0;
  switch (code) {
    case 1:
      return kStatusFailure;
    case MQRC_NO_MSG_AVAILABLE:
      return kStatusNoMessage;
    case MQRC_TRUNCATED_MSG_FAILED:
      return kStatusTruncated;
    default:
      return kStatusGetWarning;
  }
}

void EndRun(std::int32_t code, int runMode) {
  const char* name = runMode == kPutMode ? "VEXAPUT" : "LUMOCOMP";
  const int status = ExitStatus(code);
  if (code == 99) {
    Print(Level::Always, "\n\n\n");
  } else if (code > 0) {
    // The status alone cannot carry a reason code: say which one it stands for.
    if (code != status) Print(Level::Always, "\nReason code %d: exit status %d\n", code, status);
    Print(Level::Always, "\n\n%s FAILURE\n\n\n\n\n", name);
  } else {
    Print(Level::Always, "\n\n%s SUCCESS\n\n\n\n\n", name);
  }
  processEnd(status);
  // A hook that returns breaks the contract: never carry on past a verdict.
  std::abort();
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
    default:
      break;
  }
}

std::int32_t AllocateBuffer(std::int64_t size, std::unique_ptr<std::uint8_t[]>& place, int runMode) {
  std::uint8_t* bytes = nullptr;
  if (size >= 0 && static_cast<std::uint64_t>(size) <= SIZE_MAX) {
    // One byte at least, so a zero-length buffer still has an address.
    bytes = new (std::nothrow) std::uint8_t[size > 0 ? static_cast<std::size_t>(size) : 1];
  }
  if (bytes == nullptr) {
    Print(Level::Below2, "Insufficient memory available");
    run.exitCode = 1;
    EndRun(run.exitCode, runMode);
  }
  place.reset(bytes);
  return static_cast<std::int32_t>(size);
}

void ResetAllRecords(int runMode) {
  std::FILE* input = run.input;
  run = RunState{};
  run.runMode = runMode;
  run.input = input;
  settings = RunSettings{};
  composition = Composition{};
  decode = DecodeState{};
  mqmdGiven = MQMDFieldsGiven{};
  dataSection = DataSectionState{};
  session = QueueSession{};
  AllocateBuffer(settings.bufferCapacity, composition.messageBuffer, runMode);
  ResetRunState(runMode);  // the section flags, names, queue structures and delimiters
}

}  // namespace vexa
