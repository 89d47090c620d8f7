// The decode state: the delimiters and the spans, flags and value area of the
// value decoder, kept for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace vexa {

inline constexpr int kDelimiterField = 256;  // a delimiter is at most 255 bytes and a zero byte
inline constexpr int kValueAreaSize = 600;   // a keyword value decodes to at most this many bytes

// Decode state, kept for the whole run: it is not reset between values or
// records, so a span left open by one value continues in the next.
struct DecodeState {
  char sDelimiter[kDelimiterField] = {'\x01'};      // hexadecimal delimiter, zero-terminated
  char sTextDelimiter[kDelimiterField] = {'\x02'};  // text delimiter
  char sFileDelimiter[kDelimiterField] = {'\x03'};  // file delimiter

  bool hex = false;              // inside a hexadecimal span
  bool text = false;             // inside a text span
  bool file = false;             // inside a file reference
  bool nibblePending = false;    // the high half of a byte has been read
  std::uint8_t pendingHigh = 0;  // that half, 0..15
  bool valuePresent = false;     // a hexadecimal digit was decoded since the flag was last cleared
  bool blankSqueeze = true;      // data records: blanks and tabs are dropped while set
  std::string fileName;          // the name of the file reference being read

  std::uint8_t valueArea[kValueAreaSize] = {};  // the decoded bytes of one keyword value
};

}  // namespace vexa
