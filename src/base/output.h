// The one printing layer. Every progress, echo, error and verdict line passes
// through here, so the debug-level rules live in one place and tests can
// capture exactly what a run printed.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace vexa {

// When a line is printed, judged against the run's debugLevel at that moment.
enum class Level {
  Always,  // at every debug level
  Below2,  // "levels 0 and 1": debugLevel < 2
  Only1,   // "level 1": debugLevel == 1
};

// True when a line of this level would be printed now.
bool ShouldPrint(Level level);

// printf-style output to the run's sink, if ShouldPrint(level).
void Print(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Print with the arguments as a va_list.
void PrintList(Level level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// Raw bytes to the sink, if ShouldPrint(level).
void PrintBytes(Level level, const void* bytes, std::size_t count);

// Flushes the sink (standard output, or nothing when captured).
void FlushOutput();

// While alive, output is appended to `target` instead of standard output.
class OutputCapture {
 public:
  explicit OutputCapture(std::string& target);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

 private:
  std::string* previous_;
};

}  // namespace vexa
