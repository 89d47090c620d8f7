// The value decoder: the value reader for keyword values, the character step
// for data records (with fast paths for hexadecimal digits and plain text
// runs), and the value area services.
#include "compose/decoder.h"

#include <array>
#include <climits>
#include <cstring>

#include "base/end_run.h"
#include "base/output.h"
#include "base/run_context.h"
#include "compose/arena.h"

namespace vexa {

namespace {

constexpr const char* kCombinationError = "Incorrect combination of special characters";
constexpr const char* kOddNibblesError = "Input file contains hexadecimal string with an odd number of nibbles";
constexpr const char* kHexConversionError = "Input file in error on hexadecimal conversion";
constexpr const char* kValueTooLongError = "Input file in error -- a value decodes to more than 600 bytes";

// Character classes: the low four bits hold a hexadecimal digit's value.
constexpr std::uint8_t kNotHex = 0x10;          // not a hexadecimal digit
constexpr std::uint8_t kBlank = 0x40;           // blank or tab
constexpr std::uint8_t kDelimiterStart = 0x80;  // the first byte of a delimiter (set per call)

constexpr std::array<std::uint8_t, 256> kBaseClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) classes[c] = kNotHex;
  for (int c = '0'; c <= '9'; ++c) classes[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) classes[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) classes[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  classes[' '] |= kBlank;
  classes['\t'] |= kBlank;
  return classes;
}();

[[noreturn]] void Fail(const char* message, int runMode) { FailRun(runMode, Level::Below2, "%s", message); }

struct Delimiter {
  const char* bytes;
  std::size_t length;
};

Delimiter View(const char (&field)[kDelimiterField]) { return {field, strnlen(field, kDelimiterField)}; }

// The character step over one piece of text, writing to one output place.
class Stepper {
 public:
  Stepper(std::string_view text, std::size_t from, std::uint8_t* out, std::size_t limit, int runMode)
      : p_(text.data() + from),
        end_(text.data() + text.size()),
        out_(out),
        limit_(limit),
        runMode_(runMode),
        hex_(View(decode.sDelimiter)),
        text_(View(decode.sTextDelimiter)),
        file_(View(decode.sFileDelimiter)) {}

  // True when the delimiter's bytes stand at the read position. An empty
  // delimiter never matches: it would match everywhere and never advance.
  bool At(const Delimiter& d) const {
    return d.length != 0 && static_cast<std::size_t>(end_ - p_) >= d.length && std::memcmp(p_, d.bytes, d.length) == 0;
  }

  // Moves past the delimiter when it stands at the read position.
  bool Take(const Delimiter& d) {
    if (!At(d)) return false;
    p_ += d.length;
    return true;
  }

  // Interprets the character at the read position (and the delimiter that may
  // begin there) and moves past it. Answers true when a file reference closed.
  bool Step() {
    DecodeState& d = decode;
    // The order of these checks decides which delimiter wins where they share bytes.
    if (d.hex && (At(text_) || At(file_))) Fail(kCombinationError, runMode_);
    if (d.file && (At(text_) || At(hex_))) Fail(kCombinationError, runMode_);
    if (d.hex) {
      if (Take(hex_)) {
        if (d.nibblePending) Fail(kOddNibblesError, runMode_);
        d.hex = false;
        return false;
      }
      const std::uint8_t digit = kBaseClasses[static_cast<unsigned char>(*p_)];
      if (digit & kNotHex) Fail(kHexConversionError, runMode_);
      d.valuePresent = true;
      if (d.nibblePending) {
        EmitStep(static_cast<std::uint8_t>(d.pendingHigh << 4 | digit));
        d.nibblePending = false;
      } else {
        d.pendingHigh = digit;
        d.nibblePending = true;
      }
      ++p_;
      return false;
    }
    if (d.file) {
      if (Take(file_)) {
        d.file = false;
        return true;
      }
      d.fileName.push_back(*p_);
      ++p_;
      return false;
    }
    if (d.text) {
      if (Take(hex_)) {
        d.hex = true;
        return false;
      }
      if (Take(text_)) {
        d.text = false;
        return false;
      }
      if (Take(file_)) {
        StartFileReference();
        return false;
      }
    } else {
      if (Take(file_)) {
        StartFileReference();
        return false;
      }
      if (Take(hex_)) {
        d.hex = true;
        return false;
      }
      if (Take(text_)) {
        d.blankSqueeze = false;
        d.text = true;
        return false;
      }
    }
    TextRule(*p_);
    ++p_;
    return false;
  }

  // Writes one byte that is not the character step's (the value reader's own
  // plain characters).
  void Emit(std::uint8_t byte) {
    if (count_ == limit_) Fail(kValueTooLongError, runMode_);
    out_[count_++] = byte;
  }

  const char* p_;
  const char* end_;
  std::uint8_t* out_;
  std::size_t count_ = 0;      // bytes written
  std::size_t stepBytes_ = 0;  // of them, written by the character step
  std::size_t limit_;
  int runMode_;
  Delimiter hex_;
  Delimiter text_;
  Delimiter file_;

 private:
  void EmitStep(std::uint8_t byte) {
    Emit(byte);
    ++stepBytes_;
  }

  void StartFileReference() {
    decode.file = true;
    decode.fileName.clear();
  }

  void TextRule(char c) {
    if (c == ' ' || c == '\t') {
      if (decode.blankSqueeze) return;
    } else {
      decode.blankSqueeze = false;
    }
    EmitStep(static_cast<std::uint8_t>(c));
  }
};

}  // namespace

// ------------------------------------------------------------ keyword values

void PrepareValueArea(int blankCount) {
  std::memset(decode.valueArea, 0, sizeof decode.valueArea);
  if (blankCount > kValueAreaSize) blankCount = kValueAreaSize;
  if (blankCount > 0) std::memset(decode.valueArea, ' ', static_cast<std::size_t>(blankCount));
}

std::int32_t ReadValue(std::string_view record, std::size_t& position, int runMode) {
  if (position > record.size()) position = record.size();
  while (position < record.size() && (record[position] == ' ' || record[position] == '\t')) ++position;
  Stepper s(record, position, decode.valueArea, kValueAreaSize, runMode);
  DecodeState& d = decode;
  while (s.p_ < s.end_) {
    const char c = *s.p_;
    if (c == '\0' || c == '\n' || c == '\t' || (c == ' ' && !d.text)) break;
    if (!d.hex && s.Take(s.file_)) {
      // In a keyword value a file reference is plain text between delimiters.
      d.file = !d.file;
    } else if (!d.hex && s.Take(s.text_)) {
      d.text = !d.text;
    } else if (!d.hex && !s.At(s.hex_)) {
      s.Emit(static_cast<std::uint8_t>(c));
      ++s.p_;
    } else {
      s.Step();
    }
  }
  position = static_cast<std::size_t>(s.p_ - record.data());
  composition.structureLength += static_cast<std::int32_t>(s.stepBytes_);
  return static_cast<std::int32_t>(s.count_);
}

std::int32_t DecodeValue(std::string_view record, std::size_t offset, int runMode) {
  std::size_t position = offset;
  return ReadValue(record, position, runMode);
}

bool ValuePresent() { return decode.valueArea[0] != 0 || decode.valuePresent; }

bool TakePresentValue() {
  if (!ValuePresent()) return false;
  decode.valuePresent = false;
  return true;
}

std::string_view ValueAreaText() { return {reinterpret_cast<const char*>(decode.valueArea), sizeof decode.valueArea}; }

std::int32_t ToInteger(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so the smallest value needs no special case.
  std::int64_t value = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > INT64_MIN / 20) value = value * 10 - (text[i] - '0');
  }
  if (!negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

void CopyValueArea(std::uint8_t* field, int width) {
  if (width > kValueAreaSize) width = kValueAreaSize;
  if (width > 0) std::memcpy(field, decode.valueArea, static_cast<std::size_t>(width));
}

// ------------------------------------------------------------- data records

void BeginDataRecord() {
  if (!decode.text) decode.blankSqueeze = true;
}

void ResetSpansAtEndData() {
  decode.text = false;
  decode.valuePresent = false;
}

DataDecodeResult DecodeData(std::string_view content, std::size_t from, std::uint8_t* out, int runMode) {
  DataDecodeResult result;
  if (from > content.size()) from = content.size();
  Stepper s(content, from, out, SIZE_MAX, runMode);

  // Per-call classes: a character that cannot begin a delimiter is handled by
  // the fast paths below, everything else by the exact character step.
  std::uint8_t classes[256];
  std::memcpy(classes, kBaseClasses.data(), sizeof classes);
  for (const Delimiter* d : {&s.hex_, &s.text_, &s.file_}) {
    if (d->length != 0) classes[static_cast<unsigned char>(d->bytes[0])] |= kDelimiterStart;
  }

  DecodeState& d = decode;
  const char* const end = s.end_;
  std::uint8_t* const base = out;
  std::uint8_t* o = out;  // the fast paths write here; the step writes at base + s.count_
  auto ClassOf = [&classes](const char* at) { return classes[static_cast<unsigned char>(*at)]; };

  while (s.p_ < end) {
    const char* p = s.p_;
    if (d.hex) {
      if (d.nibblePending && ClassOf(p) < kNotHex) {
        // A byte split over two records or around a step.
        *o++ = static_cast<std::uint8_t>(d.pendingHigh << 4 | ClassOf(p));
        d.nibblePending = false;
        ++p;
      }
      if (!d.nibblePending) {
        const char* const start = p;
        while (end - p >= 2) {
          const std::uint8_t high = ClassOf(p);
          const std::uint8_t low = ClassOf(p + 1);
          if ((high | low) & 0xF0) break;  // not a digit, a blank or a delimiter's first byte
          *o++ = static_cast<std::uint8_t>(high << 4 | low);
          p += 2;
        }
        if (p != start) d.valuePresent = true;
      }
    } else if (!d.file) {
      // Plain text or a text span: copy the run up to the next byte that may
      // begin a delimiter (or a blank, while blanks are being dropped).
      const std::uint8_t stop = d.blankSqueeze ? (kDelimiterStart | kBlank) : kDelimiterStart;
      const char* q = p;
      while (q < end && !(ClassOf(q) & stop)) ++q;
      if (q != p) {
        std::memcpy(o, p, static_cast<std::size_t>(q - p));
        o += q - p;
        p = q;
        d.blankSqueeze = false;  // the run began with a character that is not a blank
      }
    } else {
      const char* q = p;
      while (q < end && !(ClassOf(q) & kDelimiterStart)) ++q;
      d.fileName.append(p, static_cast<std::size_t>(q - p));
      p = q;
    }
    s.p_ = p;
    if (p == end) break;
    s.count_ = static_cast<std::size_t>(o - base);
    const bool fileClosed = s.Step();
    o = base + s.count_;
    if (fileClosed) {
      result.fileReference = true;
      result.fileName = std::move(d.fileName);
      d.fileName.clear();
      break;
    }
  }
  result.written = static_cast<std::size_t>(o - base);
  result.next = static_cast<std::size_t>(s.p_ - content.data());
  composition.structureLength += static_cast<std::int32_t>(result.written);
  return result;
}

}  // namespace vexa
