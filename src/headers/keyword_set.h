// The table type that every header keyword set shares, and the one routine
// that applies a record to a structure through such a table. A new header
// kind is a new constexpr table, not new control flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "compose/decoder.h"

namespace vexa {

// How a decoded value becomes the field's bytes.
enum class Conversion : std::uint8_t {
  Integer,          // signed decimal into a 32-bit field
  IntegerAdded,     // signed decimal added to the 32-bit field (REPORT options combine)
  BlankPadded,      // `width` bytes; a shorter value is completed with blanks, an empty one gives all blanks
  ZeroPadded,       // `width` bytes; a shorter value is completed with zero bytes
  SingleCharacter,  // the value's first byte
  BlankArea,        // as BlankPadded, but the whole value area is preset to blanks
};

// What else recognising the keyword does.
enum class Effect : std::uint8_t {
  None,
  SetsCharacterSet,  // a stored value also becomes the current character set
};

inline constexpr std::int8_t kNoFlag = -1;

// One keyword of a set. The echo is a printf format with exactly one
// conversion: %i or %d shows an integer field (a single-character field as its
// signed value), %s a character field as text bounded by the field's width.
struct KeywordEntry {
  std::string_view keyword;  // matched at the record's start over its own length
  std::uint16_t offset;      // of the field in the structure
  std::uint16_t width;       // of the field in bytes (4 for integers)
  Conversion conversion;
  const char* echo;  // printed at level 1 after the record, changed or not
  Effect effect = Effect::None;
  std::int8_t givenFlag = kNoFlag;  // index of the field-given flag that recognition sets
};

// Applies one record through `table` to the structure whose bytes begin at
// `structure` (any alignment; fields are read and written byte-wise):
// the first entry whose keyword begins the record wins; its field-given flag
// (in `given`, when there is one) is set; the value area is prepared; the value
// after the keyword is decoded; a present value is stored by the entry's
// conversion (an absent one leaves the field, except that blank-padded fields
// become blanks); the echo is printed at level 1. The value's bytes do not
// count in composition.structureLength. Answers true when a keyword matched,
// false (changing nothing) otherwise.
bool ApplyKeywordRecord(std::span<const KeywordEntry> table, std::string_view record, std::uint8_t* structure,
                        bool* given, int runMode);

// ------------------------------------------------------------- table checks
// For static_assert next to each table.

// The conversion letter of an echo format with exactly one conversion, or 0.
constexpr char EchoConversion(const char* format) {
  char found = 0;
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) ++p;
    found = *p;
    ++conversions;
    if (*p == '\0') return 0;
  }
  return conversions == 1 ? found : 0;
}

// No keyword is hidden behind an earlier keyword that begins it.
constexpr bool NoKeywordShadowed(std::span<const KeywordEntry> table) {
  for (std::size_t later = 0; later < table.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (table[later].keyword.starts_with(table[earlier].keyword)) return false;
    }
  }
  return true;
}

// Every field lies inside the structure, has its conversion's width, and no
// two fields overlap.
constexpr bool FieldsWellFormed(std::span<const KeywordEntry> table, std::size_t structureSize) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const KeywordEntry& e = table[i];
    if (e.offset + e.width > structureSize || e.width == 0) return false;
    const bool integer = e.conversion == Conversion::Integer || e.conversion == Conversion::IntegerAdded;
    if (integer && e.width != 4) return false;
    if (e.conversion == Conversion::SingleCharacter && e.width != 1) return false;
    if (e.width > kValueAreaSize) return false;
    for (std::size_t j = 0; j < i; ++j) {
      const KeywordEntry& f = table[j];
      if (e.offset < f.offset + f.width && f.offset < e.offset + e.width) return false;
    }
  }
  return true;
}

// Every echo has one conversion that suits its field: %i or %d for integers
// and single characters, %s for character fields and single characters.
constexpr bool EchoesMatchFields(std::span<const KeywordEntry> table) {
  for (const KeywordEntry& e : table) {
    const char c = EchoConversion(e.echo);
    const bool integer = e.conversion == Conversion::Integer || e.conversion == Conversion::IntegerAdded;
    const bool single = e.conversion == Conversion::SingleCharacter;
    if ((c == 'i' || c == 'd') && (integer || single)) continue;
    if (c == 's' && !integer) continue;
    return false;
  }
  return true;
}

}  // namespace vexa
