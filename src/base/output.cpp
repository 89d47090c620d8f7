// Output sink: standard output, or a string while a test captures it.
#include "base/output.h"

#include <cstdarg>
#include <cstdio>

#include "base/run_context.h"

namespace vexa {
namespace {
// Output goes to standard output, or into a string while an OutputCapture lives; each print first
// passes a level filter against run.debugLevel. Captures nest, since each one saves the previous
// target and restores it when it ends.
std::string* captured = nullptr;
}

bool ShouldPrint(Level level) {
  switch (level) {
    case Level::Always:
      return true;
    case Level::Below2:
      return run.debugLevel < 2;
    case Level::Only1:
      return run.debugLevel == 1;
  }
  // Reached only for a value outside the three levels, which prints nothing.
  return false;
}

void Print(Level level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintList(level, format, args);
  va_end(args);
}

void PrintList(Level level, const char* format, va_list args) {
  if (!ShouldPrint(level)) return;
  if (captured == nullptr) {
    std::vfprintf(stdout, format, args);
    return;
  }
  va_list copy;
  va_copy(copy, args);
  char small[512];
  // The list is copied because vsnprintf consumes it and a long result needs a second pass; a
  // 600-byte result fills `small`, so `big` gets 601 bytes, the terminator's included.
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A result of zero or less (empty, or an encoding error) appends nothing.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
    captured->append(small, static_cast<std::size_t>(n));
  } else if (n > 0) {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<std::size_t>(n));
    captured->append(big);
  }
}

void PrintBytes(Level level, const void* bytes, std::size_t count) {
  if (!ShouldPrint(level) || count == 0) return;
  if (captured == nullptr) {
    std::fwrite(bytes, 1, count, stdout);
  } else {
    captured->append(static_cast<const char*>(bytes), count);
  }
}

void FlushOutput() {
  if (captured == nullptr) std::fflush(stdout);
}

OutputCapture::OutputCapture(std::string& target) : previous_(captured) { captured = &target; }
OutputCapture::~OutputCapture() { captured = previous_; }

}  // namespace vexa
