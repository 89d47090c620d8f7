// The OPTIONS block: one keyword table of run-wide settings. Each option
// record sets a field of RunSettings, the run state, the decode state or the
// composition, and echoes it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vexa {

// How an option takes its value from the record.
enum class OptionValue : std::uint8_t {
  None,             // the keyword alone
  Decoded,          // through the value decoder, from the character after the keyword
  DecodedInGetMode, // decoded only in get-and-compare mode; put mode ignores the record
  Direct,           // a decimal number read straight from the record at offset 10
};

// What an option's effect is given.
struct OptionInput {
  std::string_view record;
  std::int32_t length;  // decoded bytes in the value area (Decoded kinds)
  bool present;         // the value-present test passed; the flag has been taken
  int runMode;
};

// One option: keyword, value kind, effect and echo (with its own levels).
struct OptionEntry {
  std::string_view keyword;
  OptionValue value;
  void (*apply)(const OptionInput& input);
  void (*echo)(int runMode);
};

// The option table, in matching order.
std::span<const OptionEntry> OptionKeywords();

// Applies the record if it is an option keyword and answers true; answers
// false, changing nothing, for any other record. Refused values (a delimiter
// longer than 255 bytes or beginning with a zero byte, a MESSAGELENGTH outside
// 1..104857600, a name longer than 48 characters) end the run as a failure.
bool ProcessOptionKeyword(std::string_view record, int runMode);

}  // namespace vexa
