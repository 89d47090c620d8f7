// Data sections: the STARTDATA, data record and ENDDATA handlers, the append
// rules for application data, name/value data and the PCF lists, included
// files, and the room checks that keep every data write inside the message
// buffer.
#include "compose/data_section.h"

#include <sys/stat.h>
#include <vexamq/mqi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "compose/arena.h"
#include "compose/decoder.h"
#include "run/entry.h"
#include "run/output.h"
#include "run/reader.h"
#include "run/record.h"
#include "run/run_state.h"
#include "run/section_flags.h"
#include "run/settings.h"

namespace vexa {

DataSectionState dataSection;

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
constexpr std::int64_t kRFHSize = sizeof(MQRFH);
constexpr std::int64_t kCFSTSize = sizeof(MQCFST);
constexpr std::int64_t kCFILSize = sizeof(MQCFIL);
constexpr std::int64_t kCFSLSize = sizeof(MQCFSL);
static_assert(kRFHSize == 32 && sizeof(MQRFH2) == 36 && kCFSTSize == 20 && kCFILSize == 16 && kCFSLSize == 24);

[[noreturn]] void EndAsFailure(int runMode) {
  run.exitCode = 1;
  EndRun(run.exitCode, runMode);
}

// The file messages name the file with its exact bytes, at every level.
[[noreturn]] void RefuseFile(const std::string& name, const char* reason, int runMode) {
  Print(Level::Always, "\nThe file, ");
  PrintBytes(Level::Always, name.data(), name.size());
  Print(Level::Always, ", %s\n\n", reason);
  EndAsFailure(runMode);
}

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
  const std::int64_t count = s.cfslInProgress ? std::int64_t{s.n} * s.m : s.n;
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
    Print(Level::Below2, "\nThe STARTDATA length, %d, must not be negative\n", s.n);
    EndAsFailure(runMode);
  }
  if (!s.cfslInProgress) return;
  PrepareValueArea(0);
  ReadValue(record, position, runMode);
  if (!TakePresentValue()) return;
  s.m = ToInteger(ValueAreaText());
  if (s.m < 1) {
    Print(Level::Below2, "\nThe STARTDATA string count, %d, must be at least 1\n", s.m);
    EndAsFailure(runMode);
  }
}

// ------------------------------------------------------------ append rules

DataKind ChooseDataKind() {
  if (dataSection.rfhDataAnnounced) return DataKind::RFHData;
  if (dataSection.rfh2DataAnnounced) return DataKind::RFH2Data;
  if (flags.inMQCFIL) return DataKind::IntegerList;
  if (flags.inMQCFSL) return DataKind::StringList;
  return DataKind::General;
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
    Print(Level::Always, "Invalid values input to MQCFIL");
    EndAsFailure(runMode);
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
  const DataKind kind = ChooseDataKind();
  return kind != DataKind::IntegerList;
}

void Append(const std::uint8_t* bytes, std::size_t count, int runMode) {
  DataSectionState& s = dataSection;
  s.dataKind = ChooseDataKind();
  switch (s.dataKind) {
    case DataKind::RFHData:
    case DataKind::RFH2Data:
      AppendGeneral(bytes, count, runMode);
      break;
    case DataKind::IntegerList:
      AppendIntegers(bytes, count, runMode);
      break;
    case DataKind::StringList:
      AppendStrings(bytes, count, runMode);
      break;
    case DataKind::General:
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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Keeps a file on the include chain while its lines are decoded.
class IncludeChainEntry {
 public:
  explicit IncludeChainEntry(FileIdentity identity) { dataSection.includeChain.push_back(std::move(identity)); }
  ~IncludeChainEntry() {
    if (!dataSection.includeChain.empty()) dataSection.includeChain.pop_back();
  }
  IncludeChainEntry(const IncludeChainEntry&) = delete;
  IncludeChainEntry& operator=(const IncludeChainEntry&) = delete;
};

// One line of an included file, without its line feed (`terminated`: it had
// one). A carriage return before the line feed belongs to the line end.
void TakeIncludedLine(std::string_view line, bool terminated, int runMode) {
  if (terminated && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!decode.text) {
    // Blanks, tabs and empty lines before a line are no data.
    std::size_t skip = 0;
    while (skip < line.size() && (line[skip] == ' ' || line[skip] == '\t')) ++skip;
    line.remove_prefix(skip);
    if (line.empty()) return;
  }
  DecodeLine(TrimEnd(line), runMode);
}

// Reads the file piece by piece and decodes each line as soon as it is whole,
// so that reading stops where the data pass what the buffer can hold. A read
// error ends the run: a shorter message must never go out unnoticed.
void IncludeFile(const std::string& name, int runMode) {
  std::unique_ptr<std::FILE, FileCloser> file(OpenIncludedFile(name, runMode));
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0) RefuseFile(name, "could not be read", runMode);
  for (const FileIdentity& open : dataSection.includeChain) {
    if (open.device == info.st_dev && open.inode == info.st_ino) RefuseFile(name, "includes itself", runMode);
  }
  if (dataSection.includeChain.size() >= kMaxIncludeDepth) {
    RefuseFile(name, "is included more than 32 files deep", runMode);
  }
  static_assert(kMaxIncludeDepth == 32, "the depth message names the bound");
  if (dataSection.includeChain.empty()) dataSection.includedBytes = 0;
  IncludeChainEntry entry({info.st_dev, info.st_ino, name});

  constexpr std::size_t kPiece = 65536;
  std::unique_ptr<std::uint8_t[]> piece;
  AllocateBuffer(kPiece, piece, runMode);
  std::string carried;  // the start of a line that goes on in the next piece
  for (;;) {
    const std::size_t got = std::fread(piece.get(), 1, kPiece, file.get());
    if (got < kPiece && std::ferror(file.get())) RefuseFile(name, "could not be read", runMode);
    std::string_view rest(reinterpret_cast<const char*>(piece.get()), got);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      if (carried.empty()) {
        TakeIncludedLine(rest.substr(0, end), true, runMode);
      } else {
        carried.append(rest.substr(0, end));
        TakeIncludedLine(carried, true, runMode);
        carried.clear();
      }
    }
    carried.append(rest);
    if (got < kPiece) break;
  }
  if (!carried.empty()) TakeIncludedLine(carried, false, runMode);
}

// ------------------------------------------------------------ ENDDATA

void StoreField(StructureKind kind, std::size_t offset, std::int64_t value) {
  if (!composition.started[Index(kind)]) return;
  StoreLong(CurrentStructure(kind) + offset, static_cast<std::int32_t>(value));
}

void CompleteLengthFields(std::int64_t length, std::int64_t unpadded) {
  const DataSectionState& s = dataSection;
  const std::int64_t sectionBytes = s.sectionByteCount;
  const std::int64_t f = s.fixed ? s.n : sectionBytes;
  if (s.rfhDataAnnounced && !s.rfhStrucLengthGiven) {
    StoreField(StructureKind::MQRFH, kRFHStrucLength, length + kRFHSize);
  }
  if (s.rfh2DataAnnounced) {
    if (!s.rfh2StrucLengthGiven && composition.started[Index(StructureKind::MQRFH2)]) {
      const std::uint8_t* field = CurrentStructure(StructureKind::MQRFH2) + kRFH2StrucLength;
      StoreField(StructureKind::MQRFH2, kRFH2StrucLength, LoadLong(field) + f + kNameValueLengthSize);
    }
    if (!s.rfh2NameValueLengthGiven) StoreLong(At(composition.rfh2Position), static_cast<std::int32_t>(f));
    composition.rfh2Position = composition.writePosition;
  }
  if (s.cfstInProgress) {
    if (!s.cfstStrucLengthGiven) StoreField(StructureKind::MQCFST, kCFSTStrucLength, f + kCFSTSize);
    if (!s.cfstStringLengthGiven) StoreField(StructureKind::MQCFST, kCFSTStringLength, f);
  }
  if (s.cfilInProgress) {
    if (!s.cfilStrucLengthGiven) {
      StoreField(StructureKind::MQCFIL, kCFILStrucLength, (s.fixed ? 4 * std::int64_t{s.n} : sectionBytes) + kCFILSize);
    }
    if (!s.cfilCountGiven) StoreField(StructureKind::MQCFIL, kCFILCount, s.fixed ? s.n : sectionBytes / 4);
  }
  if (s.cfslInProgress) {
    const std::int64_t area = std::int64_t{s.n} * s.m;
    if (!s.cfslStrucLengthGiven) {
      StoreField(StructureKind::MQCFSL, kCFSLStrucLength,
                 (s.fixed && area > sectionBytes ? area : sectionBytes) + kCFSLSize);
    }
    if (!s.cfslStringLengthGiven) {
      StoreField(StructureKind::MQCFSL, kCFSLStringLength, s.fixed && area > unpadded ? s.n : unpadded / s.m);
    }
    if (!s.cfslCountGiven) StoreField(StructureKind::MQCFSL, kCFSLCount, s.m);
  }
}

// What a section leaves behind is cleared; the StrucLength given-by-keyword
// flags of MQRFH and MQRFH2 hold for the rest of the run.
void ResetAfterSection() {
  DataSectionState& s = dataSection;
  ResetSpansAtEndData();
  s.rfhDataAnnounced = false;
  s.rfh2DataAnnounced = false;
  s.fixed = false;
  s.n = 0;
  s.m = 1;
  s.sectionByteCount = 0;
  s.listValueCount = 0;
  s.cfstInProgress = false;
  s.cfilInProgress = false;
  s.cfslInProgress = false;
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

bool ProcessStartData(std::string_view record, int runMode) {
  if (!BeginsWith(record, "STARTDATA")) return false;
  DataSectionState& s = dataSection;
  composition.hasHeaders = true;
  s.sectionByteCount = 0;
  s.listValueCount = 0;
  ReadStartDataNumbers(record, runMode);
  Print(Level::Only1, "STARTDATA: %i\n", s.n);
  ApplyStartDataTransition();
  if (s.rfh2DataAnnounced) {
    // The folder's NameValueLength field comes first; its data follow it.
    if (composition.rfh2Position == kNoPosition) composition.rfh2Position = composition.writePosition;
    RequireRoom(composition.rfh2Position, kNameValueLengthSize, runMode);
    s.dataStart = composition.rfh2Position + kNameValueLengthSize;
    composition.writePosition = s.dataStart;
    if (!composition.fixedLength) composition.messageLength += kNameValueLengthSize;
  } else {
    flags.rfh2InProgress = false;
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
    Print(Level::Always, ", is not closed by a file delimiter\n\n");
    EndAsFailure(runMode);
  }
  DataSectionState& s = dataSection;
  if (composition.writePosition != s.sectionEnd) ContinueBehindStructure(runMode);
  std::int64_t length = std::int64_t{composition.writePosition} - s.dataStart;
  const std::int64_t area = std::int64_t{s.n} * s.m;
  if (s.cfslInProgress && s.fixed && length < area) {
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
  CompleteLengthFields(length, unpadded);
  ApplyEndDataTransition();
  ResetAfterSection();
  s.sectionEnd = composition.writePosition;
  return true;
}

}  // namespace vexa
