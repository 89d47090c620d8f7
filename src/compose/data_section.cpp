// Data sections: the STARTDATA, data record and ENDDATA handlers, the append
// rules for application data, name/value data and the PCF lists, included
// files, and the room checks that keep every data write inside the message
// buffer.
#include "compose/data_section.h"

#include <vexamq/mqi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/end_run.h"
#include "base/output.h"
#include "base/record.h"
#include "base/run_context.h"
#include "compose/arena.h"
#include "compose/decoder.h"
#include "compose/included_file.h"

namespace vexa {

namespace {

constexpr std::size_t kNumbersOffset = 9;  // the numbers follow STARTDATA's nine letters
constexpr std::int32_t kNameValueLengthSize = 4;

// The length fields that ENDDATA completes.
constexpr std::size_t kRFHStrucLength = offsetof(MQRFH, StrucLength);
constexpr std::size_t kRFH2StrucLength = offsetof(MQRFH2, StrucLength);
constexpr std::size_t kCFSTStrucLength = offsetof(MQCFST, StrucLength);
constexpr std::size_t kCFSTStringLength = offsetof(MQCFST, StringLength);
constexpr std::size_t kCFILStrucLength = offsetof(MQCFIL, StrucLength);
constexpr std::size_t kCFILCount = offsetof(MQCFIL, Count);
constexpr std::size_t kCFSLStrucLength = offsetof(MQCFSL, StrucLength);
constexpr std::size_t kCFSLCount = offsetof(MQCFSL, Count);
constexpr std::size_t kCFSLStringLength = offsetof(MQCFSL, StringLength);
static_assert(kRFHStrucLength == 8 && kRFH2StrucLength == 8);
static_assert(kCFSTStrucLength == 4 && kCFSTStringLength == 16);
static_assert(kCFILStrucLength == 4 && kCFILCount == 12);
static_assert(kCFSLStrucLength == 4 && kCFSLCount == 16 && kCFSLStringLength == 20);

std::uint8_t* At(std::int64_t offset) { return composition.messageBuffer.get() + offset; }

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string_view TrimEnd(std::string_view text) {
  std::size_t size = text.size();
  while (size > 0 && IsTrailingSpace(text[size - 1])) --size;
  return text.substr(0, size);
}

// The work block, grown to at least `size` bytes; its contents are not kept.
std::uint8_t* WorkBlock(std::size_t size, int runMode) {
  DataSectionState& s = dataSection;
  if (s.workCapacity < size) {
    const std::size_t grown = std::max({size, 2 * s.workCapacity, std::size_t{4096}});
    AllocateBuffer(static_cast<std::int64_t>(grown), s.workBlock, runMode);
    s.workCapacity = grown;
  }
  return s.workBlock.get();
}

// Blanks over the section's declared area: n x m bytes for a string list in
// progress, n bytes otherwise. writePosition does not move.
void Prefill(int runMode) {
  const DataSectionState& s = dataSection;
  const std::int64_t count = s.PendingWith(DataRule::StringList) ? std::int64_t{s.n} * s.m : s.n;
  if (count == 0) return;
  RequireRoom(s.dataStart, count, runMode);
  std::memset(At(s.dataStart), ' ', static_cast<std::size_t>(count));
}

// A structure keyword inside the open section laid a structure at
// [sectionEnd, writePosition). Its bytes stay: the section's bytes before it
// go into messageLength now, and the section starts again behind it (with its
// n, m and prefill), so nothing is written over the structure and nothing is
// counted twice.
void ContinueBehindStructure(int runMode) {
  DataSectionState& s = dataSection;
  const std::int32_t before = s.sectionEnd - s.dataStart;
  if (!composition.fixedLength && before > 0) composition.messageLength += before;
  s.dataStart = composition.writePosition;
  s.sectionByteCount = 0;
  s.listValueCount = 0;
  Prefill(runMode);
  s.sectionEnd = composition.writePosition;
}

void ReadStartDataNumbers(std::string_view record, int runMode) {
  DataSectionState& s = dataSection;
  s.n = 0;
  s.m = 1;
  s.fixed = false;
  std::size_t position = kNumbersOffset;
  PrepareValueArea(0);
  ReadValue(record, position, runMode);
  if (!TakePresentValue()) return;
  s.n = ToInteger(ValueAreaText());
  s.fixed = true;
  if (s.n < 0) {
    FailRun(runMode, Level::Below2, "\nThe STARTDATA length, %d, must not be negative\n", s.n);
  }
  if (!s.PendingWith(DataRule::StringList)) return;
  PrepareValueArea(0);
  ReadValue(record, position, runMode);
  if (!TakePresentValue()) return;
  s.m = ToInteger(ValueAreaText());
  if (s.m < 1) {
    FailRun(runMode, Level::Below2, "\nThe STARTDATA string count, %d, must be at least 1\n", s.m);
  }
}

// ------------------------------------------------------------ append rules

// The rule a data record is appended by: announced name/value data first, then
// a list structure that is open, else application data (DataRule::None).
DataRule ChooseDataRule() {
  for (const StructureRow& row : kStructures) {
    const bool nameValue = row.data == DataRule::NameValueString || row.data == DataRule::NameValueElement;
    if (nameValue && dataSection.Pending(row.kind)) return row.data;
  }
  for (const StructureRow& row : kStructures) {
    const bool list = row.data == DataRule::IntegerList || row.data == DataRule::StringList;
    if (list && flags.In(row.kind)) return row.data;
  }
  return DataRule::None;
}

void AppendGeneral(const std::uint8_t* bytes, std::size_t count, int runMode) {
  DataSectionState& s = dataSection;
  if (s.fixed) {
    // The n-byte area was prefilled, and its room checked, at STARTDATA.
    composition.writePosition = s.dataStart + s.n;
    const std::size_t room = static_cast<std::size_t>(std::max(s.n - s.sectionByteCount, 0));
    const std::size_t copied = std::min(count, room);
    if (copied > 0) std::memcpy(At(std::int64_t{s.dataStart} + s.sectionByteCount), bytes, copied);
    s.sectionByteCount += static_cast<std::int32_t>(copied);
    return;
  }
  RequireRoom(composition.writePosition, static_cast<std::int64_t>(count), runMode);
  std::uint8_t* destination = At(composition.writePosition);
  if (count > 0 && bytes != destination) std::memcpy(destination, bytes, count);
  s.sectionByteCount += static_cast<std::int32_t>(count);
  composition.writePosition = s.dataStart + s.sectionByteCount;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Calls take(value) for each signed decimal integer of the text, in order.
// Answers false at the first place where white space is followed by
// something other than a number; white space at the end is no number.
template <typename Take>
bool ForEachInteger(std::string_view text, Take&& take) {
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i == text.size()) return true;
    std::size_t j = i;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (j == text.size() || !IsDigit(text[j])) return false;
    while (j < text.size() && IsDigit(text[j])) ++j;
    take(ToInteger(text.substr(i, j - i)));
    i = j;
  }
}

// The values continue the section's list, so a list may span records.
void AppendIntegers(const std::uint8_t* bytes, std::size_t count, int runMode) {
  DataSectionState& s = dataSection;
  const std::string_view text(reinterpret_cast<const char*>(bytes), count);
  std::int64_t found = 0;
  if (!ForEachInteger(text, [&found](std::int32_t) { ++found; })) {
    FailRun(runMode, Level::Always, "Invalid values input to MQCFIL");
  }
  std::int64_t kept = found;
  std::int64_t end = std::int64_t{s.listValueCount} + found;  // values in the list afterwards
  if (s.fixed) {
    kept = std::clamp<std::int64_t>(s.n - s.listValueCount, 0, found);
    end = std::max<std::int64_t>(s.n, s.listValueCount);
  }
  RequireRoom(s.dataStart, 4 * end, runMode);
  std::int64_t index = s.listValueCount;
  std::int64_t left = kept;
  ForEachInteger(text, [&](std::int32_t value) {
    if (left == 0) return;
    StoreLong(At(s.dataStart + 4 * index), value);
    ++index;
    --left;
  });
  s.listValueCount = static_cast<std::int32_t>(index);
  for (std::int64_t zero = index; zero < end; ++zero) StoreLong(At(s.dataStart + 4 * zero), 0);
  composition.writePosition = static_cast<std::int32_t>(s.dataStart + 4 * end);
}

void AppendStrings(const std::uint8_t* bytes, std::size_t count, int runMode) {
  DataSectionState& s = dataSection;
  std::size_t copied = count;
  if (s.fixed) {
    // Inside the prefilled n x m area, whose room STARTDATA checked.
    const std::int64_t room = std::int64_t{s.n} * s.m - s.sectionByteCount;
    copied = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(count)));
  } else {
    RequireRoom(composition.writePosition, static_cast<std::int64_t>(count), runMode);
  }
  std::uint8_t* destination = At(composition.writePosition);
  if (copied > 0 && bytes != destination) std::memcpy(destination, bytes, copied);
  composition.writePosition += static_cast<std::int32_t>(copied);
  s.sectionByteCount += static_cast<std::int32_t>(copied);
}

// True when the next bytes would be appended at writePosition, one after
// another, with nothing dropped: sections without a fixed length whose rule
// copies bytes as they are.
bool AppendsAtWritePosition() {
  if (dataSection.fixed) return false;
  return ChooseDataRule() != DataRule::IntegerList;
}

void Append(const std::uint8_t* bytes, std::size_t count, int runMode) {
  DataSectionState& s = dataSection;
  switch (ChooseDataRule()) {
    case DataRule::NameValueString:
    case DataRule::NameValueElement:
      AppendGeneral(bytes, count, runMode);
      break;
    case DataRule::IntegerList:
      AppendIntegers(bytes, count, runMode);
      break;
    case DataRule::StringList:
      AppendStrings(bytes, count, runMode);
      break;
    case DataRule::None:
    case DataRule::String:
      // Application data (and an MQCFST string) are never padded, and from
      // here on no section of the run is.
      settings.nonAlign = true;
      AppendGeneral(bytes, count, runMode);
      break;
  }
  s.sectionEnd = composition.writePosition;
}

// ------------------------------------------------------------ decoding

void IncludeFile(const std::string& name, int runMode);

// Data from included files are bounded by what the message buffer can hold,
// also where the section drops them (data that would pass the buffer's end
// are refused by the append rules first): past it the run ends, naming the
// outermost file.
void CountIncludedBytes(std::size_t count, int runMode) {
  DataSectionState& s = dataSection;
  s.includedBytes += static_cast<std::int64_t>(count);
  if (s.includedBytes > settings.bufferCapacity) {
    const std::string reason =
        "holds more data than the message buffer can take (" + std::to_string(settings.bufferCapacity) + " bytes)";
    RefuseFile(s.includeChain.front().name, reason.c_str(), runMode);
  }
}

// Decodes one line of data (a record's content or an included file's line,
// already cut at its line end and trimmed at its end) and appends it. A file
// reference splits it: the bytes before it are appended, then the file's
// lines, then the rest.
void DecodeLine(std::string_view content, int runMode) {
  BeginDataRecord();
  composition.structureLength = 0;
  std::size_t from = 0;
  for (;;) {
    // A character decodes to at most one byte, so when the rest of the line
    // fits behind writePosition it is decoded there and appended in place;
    // otherwise the work block takes it and the append rule judges its room.
    const std::size_t most = content.size() - from;
    std::uint8_t* work =
        AppendsAtWritePosition() &&
                std::int64_t{composition.writePosition} + static_cast<std::int64_t>(most) <= settings.bufferCapacity
            ? At(composition.writePosition)
            : WorkBlock(most + 4, runMode);
    DataDecodeResult result = DecodeData(content, from, work, runMode);
    if (!result.fileReference) Print(Level::Only1, "Message data:\t");
    Append(work, result.written, runMode);
    if (!dataSection.includeChain.empty()) CountIncludedBytes(result.written, runMode);
    if (!result.fileReference) return;
    IncludeFile(result.fileName, runMode);
    from = result.next;
  }
}

// One line of an included file, as the reader hands it on.
void TakeIncludedLine(std::string_view line, int runMode) {
  if (!decode.text) {
    // Blanks, tabs and empty lines before a line are no data.
    std::size_t skip = 0;
    while (skip < line.size() && (line[skip] == ' ' || line[skip] == '\t')) ++skip;
    line.remove_prefix(skip);
    if (line.empty()) return;
  }
  DecodeLine(TrimEnd(line), runMode);
}

// Decodes the file's lines as data as soon as each is whole, so that reading
// stops where the data pass what the buffer can hold.
void IncludeFile(const std::string& name, int runMode) {
  if (dataSection.includeChain.empty()) dataSection.includedBytes = 0;
  ReadIncludedFile(name, runMode, [runMode](std::string_view line, bool) { TakeIncludedLine(line, runMode); });
}

// ------------------------------------------------------------ ENDDATA

void StoreField(StructureKind kind, std::size_t offset, std::int64_t value) {
  if (!composition.started[Index(kind)]) return;
  StoreLong(CurrentStructure(kind) + offset, static_cast<std::int32_t>(value));
}

// Completes the length fields of a structure whose data the section was, by
// the structure's data rule; a field its keyword gave keeps its value.
void CompleteLengthFields(const StructureRow& row, std::int64_t length, std::int64_t unpadded) {
  const DataSectionState& s = dataSection;
  const StructureKind kind = row.kind;
  const std::int64_t sectionBytes = s.sectionByteCount;
  const std::int64_t f = s.fixed ? s.n : sectionBytes;
  switch (row.data) {
    case DataRule::None:
      break;
    case DataRule::NameValueString:
      if (!s.rfhStrucLengthGiven) StoreField(kind, kRFHStrucLength, length + row.size);
      break;
    case DataRule::NameValueElement:
      // The element's length is that of the bytes that are there, padding
      // included, so that a reader can walk from element to element.
      if (!s.rfh2StrucLengthGiven && composition.started[Index(kind)]) {
        const std::uint8_t* field = CurrentStructure(kind) + kRFH2StrucLength;
        StoreField(kind, kRFH2StrucLength, LoadLong(field) + length + kNameValueLengthSize);
      }
      if (!s.rfh2NameValueLengthGiven) StoreLong(At(composition.rfh2Position), static_cast<std::int32_t>(length));
      composition.rfh2Position = composition.writePosition;
      break;
    case DataRule::String:
      CompleteStringLengths(kind, static_cast<std::int32_t>(f));
      break;
    case DataRule::IntegerList:
      if (!s.cfilStrucLengthGiven) {
        StoreField(kind, kCFILStrucLength, (s.fixed ? 4 * std::int64_t{s.n} : sectionBytes) + row.size);
      }
      if (!s.cfilCountGiven) StoreField(kind, kCFILCount, s.fixed ? s.n : sectionBytes / 4);
      break;
    case DataRule::StringList: {
      const std::int64_t area = std::int64_t{s.n} * s.m;
      if (!s.cfslStrucLengthGiven) {
        StoreField(kind, kCFSLStrucLength, (s.fixed && area > sectionBytes ? area : sectionBytes) + row.size);
      }
      if (!s.cfslStringLengthGiven) {
        StoreField(kind, kCFSLStringLength, s.fixed && area > unpadded ? s.n : unpadded / s.m);
      }
      if (!s.cfslCountGiven) StoreField(kind, kCFSLCount, s.m);
      break;
    }
  }
}

// What a section leaves behind is cleared; the StrucLength given-by-keyword
// flags of MQRFH and MQRFH2 hold for the rest of the run.
void ResetAfterSection() {
  DataSectionState& s = dataSection;
  ResetSpansAtEndData();
  for (bool& pending : s.dataPending) pending = false;
  composition.rfh2NewHeader = false;
  s.fixed = false;
  s.n = 0;
  s.m = 1;
  s.sectionByteCount = 0;
  s.listValueCount = 0;
  s.rfh2NameValueLengthGiven = false;
  s.cfstStrucLengthGiven = false;
  s.cfstStringLengthGiven = false;
  s.cfilStrucLengthGiven = false;
  s.cfilCountGiven = false;
  s.cfslStrucLengthGiven = false;
  s.cfslStringLengthGiven = false;
  s.cfslCountGiven = false;
}

}  // namespace

void CompleteStringLengths(StructureKind kind, std::int32_t length) {
  const DataSectionState& s = dataSection;
  if (!s.cfstStrucLengthGiven) StoreField(kind, kCFSTStrucLength, std::int64_t{length} + Row(kind).size);
  if (!s.cfstStringLengthGiven) StoreField(kind, kCFSTStringLength, length);
}

bool ProcessStartData(std::string_view record, int runMode) {
  if (!BeginsWith(record, "STARTDATA")) return false;
  DataSectionState& s = dataSection;
  composition.hasHeaders = true;
  s.sectionByteCount = 0;
  s.listValueCount = 0;
  ReadStartDataNumbers(record, runMode);
  Print(Level::Only1, "STARTDATA: %i\n", s.n);
  if (s.PendingWith(DataRule::NameValueElement)) {
    // The folder's NameValueLength field comes first; its data follow it.
    if (composition.rfh2Position == kNoPosition) composition.rfh2Position = composition.writePosition;
    RequireRoom(composition.rfh2Position, kNameValueLengthSize, runMode);
    s.dataStart = composition.rfh2Position + kNameValueLengthSize;
    composition.writePosition = s.dataStart;
    if (!composition.fixedLength) composition.messageLength += kNameValueLengthSize;
  } else {
    s.dataStart = composition.writePosition;
  }
  Prefill(runMode);
  s.sectionEnd = composition.writePosition;
  return true;
}

void ProcessDataRecord(std::string_view record, int runMode) {
  if (composition.writePosition != dataSection.sectionEnd) ContinueBehindStructure(runMode);
  DecodeLine(TrimEnd(record.substr(0, record.find('\n'))), runMode);
}

bool ProcessEndData(std::string_view record, int runMode) {
  if (!BeginsWith(record, "ENDDATA")) return false;
  if (decode.file) {
    // A file reference must close where it was opened, within its section:
    // refused like the other unbalanced delimiters rather than dropped.
    Print(Level::Always, "\nThe file reference, ");
    PrintBytes(Level::Always, decode.fileName.data(), decode.fileName.size());
    FailRun(runMode, Level::Always, ", is not closed by a file delimiter\n\n");
  }
  DataSectionState& s = dataSection;
  if (composition.writePosition != s.sectionEnd) ContinueBehindStructure(runMode);
  std::int64_t length = std::int64_t{composition.writePosition} - s.dataStart;
  const std::int64_t area = std::int64_t{s.n} * s.m;
  if (s.PendingWith(DataRule::StringList) && s.fixed && length < area) {
    // The prefilled blanks complete the list.
    composition.writePosition = static_cast<std::int32_t>(s.dataStart + area);
    length = area;
  }
  const std::int64_t unpadded = length;
  if (!settings.nonAlign) {
    const std::int64_t padding = (4 - length % 4) % 4;
    RequireRoom(composition.writePosition, padding, runMode);
    std::memset(At(composition.writePosition), ' ', static_cast<std::size_t>(padding));
    composition.writePosition += static_cast<std::int32_t>(padding);
    length += padding;
  }
  if (s.sectionByteCount < length) s.sectionByteCount = static_cast<std::int32_t>(length);
  if (!composition.fixedLength) composition.messageLength += static_cast<std::int32_t>(length);
  for (const StructureRow& row : kStructures) {
    if (s.Pending(row.kind)) CompleteLengthFields(row, length, unpadded);
  }
  ResetAfterSection();
  s.sectionEnd = composition.writePosition;
  return true;
}

}  // namespace vexa
