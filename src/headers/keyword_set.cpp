// The routine shared by every header keyword set: match, prepare the value
// area, decode, store by the entry's conversion, echo.
#include "headers/keyword_set.h"

#include <cstring>

#include "compose/arena.h"
#include "run/output.h"
#include "run/record.h"

namespace vexa {

namespace {

int PreparedBlanks(const KeywordEntry& entry) {
  switch (entry.conversion) {
    case Conversion::BlankPadded:
      return entry.width;
    case Conversion::BlankArea:
      return kValueAreaSize;
    default:
      return 0;
  }
}

void Store(const KeywordEntry& entry, std::uint8_t* field) {
  switch (entry.conversion) {
    case Conversion::Integer:
      StoreLong(field, ToInteger(ValueAreaText()));
      break;
    case Conversion::IntegerAdded: {
      // Wraps like the 32-bit field it lands in, rather than overflowing.
      const auto sum =
          static_cast<std::uint32_t>(LoadLong(field)) + static_cast<std::uint32_t>(ToInteger(ValueAreaText()));
      StoreLong(field, static_cast<std::int32_t>(sum));
      break;
    }
    case Conversion::BlankPadded:
    case Conversion::ZeroPadded:
    case Conversion::BlankArea:
      CopyValueArea(field, entry.width);
      break;
    case Conversion::SingleCharacter:
      *field = decode.valueArea[0];
      break;
  }
}

void Echo(const KeywordEntry& entry, const std::uint8_t* field) {
  if (!ShouldPrint(Level::Only1)) return;
  const char conversion = EchoConversion(entry.echo);
  if (conversion == 's') {
    // Never more than the field's width, and no further than its first zero byte.
    char text[kValueAreaSize + 1];
    std::memcpy(text, field, entry.width);
    text[entry.width] = '\0';
    Print(Level::Only1, entry.echo, text);
  } else if (entry.conversion == Conversion::SingleCharacter) {
    Print(Level::Only1, entry.echo, static_cast<int>(static_cast<signed char>(*field)));
  } else {
    Print(Level::Only1, entry.echo, static_cast<int>(LoadLong(field)));
  }
}

}  // namespace

bool ApplyKeywordRecord(std::span<const KeywordEntry> table, std::string_view record, std::uint8_t* structure,
                        bool* given, int runMode) {
  const KeywordEntry* entry = nullptr;
  for (const KeywordEntry& candidate : table) {
    if (BeginsWith(record, candidate.keyword)) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return false;

  if (given != nullptr && entry->givenFlag != kNoFlag) given[entry->givenFlag] = true;
  PrepareValueArea(PreparedBlanks(*entry));
  // The value fills a field; it adds no bytes to the message, so the length
  // the structure's start recorded stays as it was.
  const std::int32_t recordedLength = composition.structureLength;
  DecodeValue(record, entry->keyword.size(), runMode);
  composition.structureLength = recordedLength;
  std::uint8_t* field = structure + entry->offset;
  if (TakePresentValue()) {
    Store(*entry, field);
    if (entry->effect == Effect::SetsCharacterSet) composition.currentCharacterSet = LoadLong(field);
  }
  Echo(*entry, field);
  return true;
}

}  // namespace vexa
