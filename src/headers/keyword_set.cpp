// The routine shared by every keyword set: match, set the given flag, move the
// RFH2 position, prepare the value area, decode, store by the entry's
// conversion, apply the effects, echo.
#include "headers/keyword_set.h"

#include <algorithm>
#include <cstring>

#include "base/output.h"
#include "base/record.h"
#include "base/run_context.h"
#include "compose/arena.h"
#include "compose/data_section.h"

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

// Where an entry's field lies: its bytes, and its offset in the message
// buffer when it lies there by position (the structure itself may be the put
// descriptor, which is no part of the buffer).
struct FieldPlace {
  std::uint8_t* bytes = nullptr;  // null when the place is not in the buffer
  std::int64_t position = 0;      // offset in the message buffer, for places outside the structure
  bool positional = false;
};

FieldPlace Locate(const KeywordEntry& entry, StructureKind kind) {
  FieldPlace place;
  std::int64_t position = 0;
  switch (entry.place) {
    case Place::Structure:
      place.bytes = CurrentStructure(kind) + entry.offset;
      return place;
    case Place::AfterStructure:
      position = std::int64_t{composition.current[Index(kind)]} + Row(kind).size + entry.offset;
      break;
    case Place::ElementPosition:
      // No element yet: nowhere to write, nothing to show.
      position = composition.rfh2Position == kNoPosition ? -1 : std::int64_t{composition.rfh2Position} + entry.offset;
      break;
  }
  place.positional = true;
  place.position = position;
  if (position >= 0 && position + entry.width <= settings.bufferCapacity) {
    place.bytes = composition.messageBuffer.get() + position;
  }
  return place;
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
    case Conversion::Text:  // written by its effect, as long as it is
    case Conversion::NoValue:
      break;
  }
}

// The RFH2 position before a value: where the next element's NameValueLength
// lies.
void MoveElementPosition(const KeywordEntry& entry, StructureKind kind) {
  if (Has(entry.effects, Effect::StartsElement)) composition.rfh2Position = composition.writePosition;
  if (Has(entry.effects, Effect::AdvancesElement)) {
    // The first element of a header lies behind its fixed part, wherever the
    // last element of an earlier header ended; once placed, the position
    // stays, so the keyword may be given again for the same element.
    if (composition.rfh2Position == kNoPosition || composition.rfh2NewHeader) {
      composition.rfh2Position = composition.current[Index(kind)] + Row(kind).size;
      composition.rfh2NewHeader = false;
    }
  }
}

// The decoded text, up to its first zero byte, becomes the string behind the
// structure, replacing one an earlier record wrote: the structure is the last
// thing laid while its set is open, so its string ends the message so far.
void WriteString(StructureKind kind, std::int64_t position, int runMode) {
  const std::size_t length = strnlen(reinterpret_cast<const char*>(decode.valueArea), kValueAreaSize);
  RequireRoom(position, static_cast<std::int64_t>(length), runMode);
  std::memcpy(composition.messageBuffer.get() + position, decode.valueArea, length);
  const auto end = static_cast<std::int32_t>(position + static_cast<std::int64_t>(length));
  if (!composition.fixedLength) composition.messageLength += end - composition.writePosition;
  composition.writePosition = end;
  CompleteStringLengths(kind, static_cast<std::int32_t>(length));
  // The structure is complete: a later data section belongs to another one.
  dataSection.Pending(kind) = false;
}

void ApplyEffectsAfterValue(const KeywordEntry& entry, StructureKind kind, const FieldPlace& place, bool stored,
                            int runMode) {
  const std::uint8_t* field = place.bytes;
  if (stored && Has(entry.effects, Effect::SetsCharacterSet)) composition.currentCharacterSet = LoadLong(field);
  if (stored && Has(entry.effects, Effect::WritesString)) WriteString(kind, place.position, runMode);
  if (Has(entry.effects, Effect::AnnouncesData)) dataSection.Pending(kind) = true;
  if (Has(entry.effects, Effect::FixesMessageLength) && !composition.fixedLength) {
    composition.messageLength += LoadLong(field) - Row(kind).size;
    composition.fixedLength = true;
  }
}

void Echo(const KeywordEntry& entry, const FieldPlace& place) {
  if (entry.echo == nullptr || !ShouldPrint(Level::Only1)) return;
  // A string behind the structure is as long as it is: up to writePosition.
  std::int64_t width = entry.width;
  if (entry.conversion == Conversion::Text) {
    width = std::clamp<std::int64_t>(std::int64_t{composition.writePosition} - place.position, 0, entry.width);
  }
  // The field's bytes; a part outside the message buffer shows as zero bytes.
  std::uint8_t field[kValueAreaSize + 1] = {};
  if (place.bytes != nullptr) {
    std::memcpy(field, place.bytes, static_cast<std::size_t>(width));
  } else if (place.positional) {
    for (std::int64_t i = 0; i < width; ++i) {
      const std::int64_t at = place.position + i;
      if (at >= 0 && at < settings.bufferCapacity) field[i] = composition.messageBuffer[static_cast<std::size_t>(at)];
    }
  }
  switch (EchoConversion(entry.echo)) {
    case 's':
      // Never more than the field's width, and no further than its first zero byte.
      Print(Level::Only1, entry.echo, reinterpret_cast<const char*>(field));
      break;
    case 'x':
      Print(Level::Only1, entry.echo, static_cast<unsigned>(LoadLong(field)));
      break;
    case 'i':
    case 'd':
      if (entry.conversion == Conversion::SingleCharacter) {
        Print(Level::Only1, entry.echo, static_cast<int>(static_cast<signed char>(field[0])));
      } else {
        Print(Level::Only1, entry.echo, static_cast<int>(LoadLong(field)));
      }
      break;
    default:
      Print(Level::Only1, entry.echo, 0);  // a label alone; the argument is unused
      break;
  }
}

}  // namespace

const KeywordEntry* ApplyKeywordRecord(std::span<const KeywordEntry> table, StructureKind kind, std::string_view record,
                                       int runMode) {
  const KeywordEntry* entry = nullptr;
  for (const KeywordEntry& candidate : table) {
    if (BeginsWith(record, candidate.keyword)) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return nullptr;

  if (entry->given.flag != nullptr && !entry->given.onlyWithValue) *entry->given.flag = true;
  MoveElementPosition(*entry, kind);
  FieldPlace place = Locate(*entry, kind);
  bool stored = false;
  if (entry->conversion != Conversion::NoValue) {
    PrepareValueArea(PreparedBlanks(*entry));
    // The value fills a field; it adds no bytes to the message, so the length
    // the structure's start recorded stays as it was.
    const std::int32_t recordedLength = composition.structureLength;
    DecodeValue(record, entry->keyword.size(), runMode);
    composition.structureLength = recordedLength;
    if (TakePresentValue()) {
      // A string's room is its own length, judged where it is written.
      if (place.bytes == nullptr && entry->conversion != Conversion::Text) {
        RequireRoom(place.position, entry->width, runMode);
      }
      Store(*entry, place.bytes);
      stored = true;
      if (entry->given.flag != nullptr) *entry->given.flag = true;
    }
  }
  ApplyEffectsAfterValue(*entry, kind, place, stored, runMode);
  Echo(*entry, place);
  return entry;
}

}  // namespace vexa
