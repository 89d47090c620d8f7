// The row type that every keyword set shares, the one routine that applies a
// record through such a table, and the checks a table must pass. A keyword is
// a row: its field and where the field lies, how the value becomes bytes, its
// echo, the given-by-keyword flag it sets, and any extra effect, which the
// routine applies in one place. A new keyword set is a new table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/structures.h"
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
  NoValue,          // the keyword takes no value: nothing is decoded or stored
  Text,             // the value up to its first zero byte, as long as it is: written by Effect::WritesString
};

// Where a row's field lies (what it stores to and what its echo shows).
enum class Place : std::uint8_t {
  Structure,        // `offset` bytes into the current structure of the set's kind
  AfterStructure,   // `offset` bytes past the structure's fixed part (the data behind it)
  ElementPosition,  // `offset` bytes past the remembered RFH2 position (its NameValueLength at 0)
};

// Extra effects of a row, applied by the routine in this order: before the
// value, the RFH2 position moves (StartsElement, AdvancesElement); after it,
// a stored value may set the character set or become the string behind the
// structure, and the data announcement and the message length follow, value
// or not.
enum class Effect : std::uint8_t {
  None = 0,
  StartsElement = 1 << 0,       // the RFH2 position becomes writePosition: an element begins there
  AdvancesElement = 1 << 1,     // the RFH2 position becomes the structure's end if unset or if the structure
                                // was begun since the last data section; a second use stays there
  SetsCharacterSet = 1 << 2,    // a stored value also becomes the current character set
  AnnouncesData = 1 << 3,       // the next data section is this structure's data
  FixesMessageLength = 1 << 4,  // messageLength grows by the field less the structure's size, then stays fixed
  WritesString = 1 << 5,        // a stored Text value is the string behind the structure: writePosition and
                                // messageLength follow it, its length fields are completed, and no later data
                                // section is the structure's
};
constexpr Effect operator|(Effect a, Effect b) {
  return static_cast<Effect>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool Has(Effect effects, Effect effect) {
  return (static_cast<std::uint8_t>(effects) & static_cast<std::uint8_t>(effect)) != 0;
}

// What taking the record does to the grammar; the reader applies it.
enum class Grammar : std::uint8_t {
  None,
  AllowsStartData,  // STARTDATA may come next
  OnlyStartData,    // every section flag is cleared but startDataAllowed, which is set
};

// The given-by-keyword flag a row sets: a named flag of the run context.
struct Given {
  bool* flag = nullptr;        // none when null
  bool onlyWithValue = false;  // set only when a value was stored; else whenever the keyword is recognised
};

// One keyword of a set. The echo is a printf format: with %i or %d it shows an
// integer field (a single-character field as its signed value), with %x an
// integer field in hexadecimal, with %s a character field as text bounded by
// the field's width; without a conversion it is a label alone; null means no
// echo.
struct KeywordEntry {
  std::string_view keyword;  // matched at the record's start over its own length
  std::uint16_t offset = 0;  // of the field at its place
  std::uint16_t width = 0;   // of the field in bytes (4 for integers; 0: no field)
  Conversion conversion = Conversion::NoValue;
  const char* echo = nullptr;  // printed at level 1 after the record, changed or not
  Place place = Place::Structure;
  Effect effects = Effect::None;
  Given given{};
  Grammar grammar = Grammar::None;
};

// Applies one record through `table` to the current structure of `kind` (any
// alignment; fields are read and written byte-wise): the first entry whose
// keyword begins the record wins; its given flag is set as the entry says;
// unless it takes no value, the value area is prepared, the value after the
// keyword decoded, and a present value stored by the entry's conversion (an
// absent one leaves the field, except that blank-padded fields become blanks);
// the effects are applied and the echo printed at level 1. Answers the entry,
// or null (changing nothing) when no keyword matched. The value's bytes do not
// count in composition.structureLength. A field to be written outside the
// message buffer ends the run with the buffer message.
// REQUIRES: a structure of `kind` was started (MQMD: the current MQMD).
const KeywordEntry* ApplyKeywordRecord(std::span<const KeywordEntry> table, StructureKind kind, std::string_view record,
                                       int runMode);

// The keyword table of a structure kind; empty for a kind without field
// keywords yet.
std::span<const KeywordEntry> KeywordTableOf(StructureKind kind);

// Offers the record to the keyword set of `kind`, applied to the current
// structure of that kind; answers the entry that took it, or null. The caller
// applies the entry's grammar.
const KeywordEntry* ProcessKeywordSet(StructureKind kind, std::string_view record, int runMode);

// ------------------------------------------------------------- table checks
// For static_assert over every table.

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

// The number of conversions in an echo format ("%%" is none); -1 when a
// conversion is cut off at the format's end.
constexpr int EchoConversionCount(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) ++p;
    if (*p == '\0') return -1;
    ++conversions;
  }
  return conversions;
}

constexpr bool IsInteger(Conversion c) { return c == Conversion::Integer || c == Conversion::IntegerAdded; }

// No keyword is hidden behind an earlier keyword that begins it.
constexpr bool NoKeywordShadowed(std::span<const KeywordEntry> table) {
  for (std::size_t later = 0; later < table.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (table[later].keyword.starts_with(table[earlier].keyword)) return false;
    }
  }
  return true;
}

// Every field lies inside its place (the structure, the 8 bytes at the RFH2
// position, at most a value area's worth behind the structure) and has its
// conversion's width; no two stored fields of the structure overlap; and each
// effect has the kind of field it works on.
constexpr bool FieldsWellFormed(std::span<const KeywordEntry> table, std::size_t structureSize) {
  constexpr std::size_t kElementPlace = 8;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const KeywordEntry& e = table[i];
    const bool stored = e.conversion != Conversion::NoValue;
    if (e.width > kValueAreaSize || (stored && e.width == 0)) return false;
    if (IsInteger(e.conversion) && e.width != 4) return false;
    if (e.conversion == Conversion::SingleCharacter && e.width != 1) return false;
    switch (e.place) {
      case Place::Structure:
        if (e.offset + e.width > structureSize) return false;
        break;
      case Place::ElementPosition:
        if (e.offset + e.width > kElementPlace) return false;
        break;
      case Place::AfterStructure:
        if (stored && e.conversion != Conversion::Text) return false;  // shown, never written but as a string
        break;
    }
    if ((e.conversion == Conversion::Text) != Has(e.effects, Effect::WritesString)) return false;
    if (e.conversion == Conversion::Text && e.place != Place::AfterStructure) return false;
    if (Has(e.effects, Effect::SetsCharacterSet) && !IsInteger(e.conversion)) return false;
    if (Has(e.effects, Effect::FixesMessageLength) &&
        (e.conversion != Conversion::Integer || e.place != Place::Structure)) {
      return false;
    }
    if (Has(e.effects, Effect::AdvancesElement) && e.place != Place::ElementPosition) return false;
    if (e.given.onlyWithValue && !stored) return false;
    for (std::size_t j = 0; j < i; ++j) {
      const KeywordEntry& f = table[j];
      const bool bothStored = stored && f.conversion != Conversion::NoValue;
      const bool bothInStructure = e.place == Place::Structure && f.place == Place::Structure;
      if (bothStored && bothInStructure && e.offset < f.offset + f.width && f.offset < e.offset + e.width) return false;
    }
  }
  return true;
}

// Every echo suits its field: %i or %d for integers and single characters,
// %x for integers, %s for character fields and single characters; a label
// alone only for keywords that take no value; no echo at all is allowed.
constexpr bool EchoesMatchFields(std::span<const KeywordEntry> table) {
  for (const KeywordEntry& e : table) {
    if (e.echo == nullptr) continue;
    const int count = EchoConversionCount(e.echo);
    if (count == 0 && e.conversion == Conversion::NoValue) continue;
    if (count != 1) return false;
    const char c = EchoConversion(e.echo);
    const bool integer = IsInteger(e.conversion) || (e.conversion == Conversion::NoValue && e.width == 4);
    const bool single = e.conversion == Conversion::SingleCharacter;
    if (e.conversion == Conversion::Text && c != 's') return false;
    if ((c == 'i' || c == 'd') && (integer || single)) continue;
    if (c == 'x' && integer) continue;
    if (c == 's' && !IsInteger(e.conversion) && e.width > 0) continue;
    return false;
  }
  return true;
}

// All three checks, for a table that fills a structure of `kind`.
constexpr bool TableWellFormed(std::span<const KeywordEntry> table, StructureKind kind) {
  return NoKeywordShadowed(table) && FieldsWellFormed(table, static_cast<std::size_t>(Row(kind).size)) &&
         EchoesMatchFields(table);
}

}  // namespace vexa
