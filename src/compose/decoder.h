// The value decoder: turns the text of a keyword value or a data record into
// bytes, interpreting the hexadecimal, text and file delimiters.
#pragma once

#include <cstdint>

namespace vexa {

inline constexpr int kDelimiterField = 256;  // a delimiter is at most 255 bytes and a zero byte

// Decode state, kept for the whole run.
struct DecodeState {
  char sDelimiter[kDelimiterField] = {'\x01'};      // hexadecimal delimiter
  char sTextDelimiter[kDelimiterField] = {'\x02'};  // text delimiter
  char sFileDelimiter[kDelimiterField] = {'\x03'};  // file delimiter
};

extern DecodeState decode;

}  // namespace vexa
