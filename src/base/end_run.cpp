// The verdict that ends every run, the one failure path, and buffers that end
// the run when no memory is left.
#include "base/end_run.h"

#include <vexamq/mqi.h>

#include <cstdarg>
#include <cstdlib>
#include <new>

#include "base/output.h"
#include "base/run_context.h"

namespace vexa {

namespace {

void ExitProcess(int status) {
  FlushOutput();
  std::exit(status);
}

ProcessEnd processEnd = ExitProcess;

}  // namespace

void SetProcessEnd(ProcessEnd hook) { processEnd = hook != nullptr ? hook : ExitProcess; }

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

void FailRun(int runMode) {
  run.exitCode = 1;
  EndRun(run.exitCode, runMode);
}

void FailRun(int runMode, Level level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintList(level, format, args);
  va_end(args);
  FailRun(runMode);
}

void RefuseFile(std::string_view name, const char* reason, int runMode) {
  Print(Level::Always, "\nThe file, ");
  PrintBytes(Level::Always, name.data(), name.size());
  Print(Level::Always, ", %s\n\n", reason);
  FailRun(runMode);
}

std::int32_t AllocateBuffer(std::int64_t size, std::unique_ptr<std::uint8_t[]>& place, int runMode) {
  std::uint8_t* bytes = nullptr;
  if (size >= 0 && static_cast<std::uint64_t>(size) <= SIZE_MAX) {
    // One byte at least, so a zero-length buffer still has an address.
    bytes = new (std::nothrow) std::uint8_t[size > 0 ? static_cast<std::size_t>(size) : 1];
  }
  if (bytes == nullptr) FailRun(runMode, Level::Below2, "Insufficient memory available");
  place.reset(bytes);
  return static_cast<std::int32_t>(size);
}

}  // namespace vexa
