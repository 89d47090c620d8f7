// The option table and the effect and echo of each option.
#include "run/options.h"

#include <vexamq/mqi.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "base/output.h"
#include "base/record.h"
#include "base/run_context.h"
#include "compose/arena.h"
#include "compose/decoder.h"
#include "run/entry.h"

namespace vexa {

namespace {

// How an option takes its value from the record.
enum class OptionValue : std::uint8_t {
  None,              // the keyword alone
  Decoded,           // through the value decoder, from the character after the keyword
  DecodedInGetMode,  // decoded only in get-and-compare mode; put mode ignores the record
  Direct,            // a decimal number read straight from the record at offset 10
};

// What an option's effect is given.
struct OptionInput {
  std::string_view record;
  // This is zero for kinds that are not decoded.
  std::int32_t length;  // decoded bytes in the value area (Decoded kinds)
  // This stays false for None and Direct options, and for DecodedInGetMode options in put mode.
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

constexpr std::size_t kDirectOffset = 10;  // DUPLICATE and DEBUGLEVEL: after the keyword and one separator
// This equals the keyword's length (checked below), so the WAITINTERVAL number is read from the
// byte right after the keyword, with no separator.
constexpr std::size_t kWaitIntervalOffset = 12;
// The last byte of the delimiter field is kept for the terminating zero.
constexpr int kLongestDelimiter = kDelimiterField - 1;

std::int32_t DirectNumber(std::string_view record, std::size_t offset) {
  // An offset at or past the record's end passes ToInteger an empty view rather than a substring
  // beyond the end.
  return ToInteger(offset < record.size() ? record.substr(offset) : std::string_view());
}

std::int32_t ValueNumber() { return ToInteger(ValueAreaText()); }

// A new delimiter is written over the old one from its first byte; the old
// one's remaining bytes stay behind a shorter new one.
void ReplaceDelimiter(char (&field)[kDelimiterField], const char* name, const OptionInput& in) {
  // When no value is present, the delimiter in force is kept.
  if (!in.present) return;
  if (in.length > kLongestDelimiter) {
    FailRun(in.runMode, Level::Below2, "\nThe %s value is longer than %d bytes\n", name, kLongestDelimiter);
  }
  if (decode.valueArea[0] == 0) {
    // An empty delimiter would match everywhere and stop the decoder.
    FailRun(in.runMode, Level::Below2, "\nThe %s value may not begin with a zero byte\n", name);
  }
  std::memcpy(field, decode.valueArea, static_cast<std::size_t>(in.length));
}

void TakeName(char (&field)[kNameLength], const char* what, const OptionInput& in) {
  if (!in.present) return;
  // Exactly 48 bytes are accepted; the field then has no terminating zero.
  if (in.length > kNameLength) {
    FailRun(in.runMode, Level::Below2, "\nThe %s name, %.*s, is longer than %d characters\n", what,
            static_cast<int>(in.length), reinterpret_cast<const char*>(decode.valueArea), kNameLength);
  }
  std::memcpy(field, decode.valueArea, sizeof field);  // the area's zero bytes complete it
}

void EchoName(const char* format, const char (&field)[kNameLength]) {
  // The extra byte gives a 48-character name the terminator that its field lacks.
  char text[kNameLength + 1];
  std::memcpy(text, field, sizeof field);
  text[kNameLength] = '\0';
  Print(Level::Only1, format, text);
}

void SetMessageLength(const OptionInput& in) {
  if (!in.present) return;
  const std::int32_t length = ValueNumber();
  // The length must be from 1 to MQ_MAX_MSG_LENGTH; zero and negative values are refused too.
  if (length <= 0 || length > MQ_MAX_MSG_LENGTH) {
    FailRun(in.runMode, Level::Below2, "\nThe message length, %d, must be from 1 to %d\n", length, MQ_MAX_MSG_LENGTH);
  }
  // fixedLength stops structures opened later from adding their sizes to messageLength. The fresh
  // zero-filled buffer and bufferCapacity let SettleMessageLength allow up to the whole length,
  // even where nothing was written.
  composition.fixedLength = true;
  composition.messageLength = length;
  AllocateBuffer(length, composition.messageBuffer, in.runMode);
  std::memset(composition.messageBuffer.get(), 0, static_cast<std::size_t>(length));
  composition.writePosition = 0;
  settings.bufferCapacity = length;
}

constexpr std::array<OptionEntry, 15> kOptions = {{
    {"DUPLICATE", OptionValue::Direct,
     [](const OptionInput& in) {
       const std::int32_t count = DirectNumber(in.record, kDirectOffset);
       // A count of zero or below becomes 1. The script is read after the command line, so this
       // overrides a fourth argument.
       run.duplicateCount = count < 1 ? 1 : count;
     },
     [](int) {
       Print(Level::Below2, "Test will be duplicated %d times\n", run.duplicateCount);
       Print(Level::Only1, "duplicate: %i\n", run.duplicateCount);
     }},
    {"DELIMITER", OptionValue::Decoded,
     [](const OptionInput& in) { ReplaceDelimiter(decode.sDelimiter, "sDelimiter", in); },
     [](int) { Print(Level::Only1, "sDelimiter: %s\n", decode.sDelimiter); }},
    {"TEXTDELIMITER", OptionValue::Decoded,
     [](const OptionInput& in) { ReplaceDelimiter(decode.sTextDelimiter, "sTextDelimiter", in); },
     [](int) { Print(Level::Only1, "sTextDelimiter: %s\n", decode.sTextDelimiter); }},
    {"FILEDELIMITER", OptionValue::Decoded,
     [](const OptionInput& in) { ReplaceDelimiter(decode.sFileDelimiter, "sFileDelimiter", in); },
     [](int) { Print(Level::Only1, "sFileDelimiter: %s\n", decode.sFileDelimiter); }},
    {"DEBUGLEVEL", OptionValue::Decoded,
     [](const OptionInput& in) {
       // A decoded value wins. Without one, the number is read directly after "DEBUGLEVEL" and a
       // separator.
       run.debugLevel = in.present ? ValueNumber() : DirectNumber(in.record, kDirectOffset);
     },
     [](int) { Print(Level::Only1, "Debuglvl: %i\n", run.debugLevel); }},
    {"WAITINTERVAL", OptionValue::DecodedInGetMode,
     [](const OptionInput& in) {
       // The value is decoded only to test that it is present; the number itself is read directly
       // at offset 12.
       if (in.present) settings.gmo.WaitInterval = DirectNumber(in.record, kWaitIntervalOffset);
     },
     [](int runMode) {
       // Put mode ignores the option, so it echoes nothing there either.
       if (runMode == kGetMode) Print(Level::Only1, "WaitInterval: %i\n", settings.gmo.WaitInterval);
     }},
    {"NONALIGN", OptionValue::None, [](const OptionInput&) { settings.nonAlign = true; }, [](int) {}},
    {"MESSAGELENGTH", OptionValue::Decoded, SetMessageLength,
     [](int) { Print(Level::Only1, "Message length: %i\n", composition.messageLength); }},
    {"COMMITMQ", OptionValue::None, [](const OptionInput&) { settings.commitMQ = true; },
     [](int) { Print(Level::Only1, "Commit set using MQCMIT\n"); }},
    {"ROLLBACKMQ", OptionValue::None, [](const OptionInput&) { settings.rollbackMQ = true; },
     [](int) { Print(Level::Only1, "Rollback set using MQBACK\n"); }},
    {"QMGRNAME", OptionValue::Decoded,
     [](const OptionInput& in) { TakeName(run.queueManagerName, "queue manager", in); },
     [](int) { EchoName("Qmgrname: %s\n", run.queueManagerName); }},
    {"QNAME=", OptionValue::Decoded, [](const OptionInput& in) { TakeName(run.queueName, "queue", in); },
     [](int) { EchoName("Qname: %s\n", run.queueName); }},
    {"OPENOPTIONS", OptionValue::Decoded,
     [](const OptionInput& in) {
       if (in.present) settings.Openoptions = ValueNumber();
     },
     [](int) { Print(Level::Only1, "Openoptions: %i\n", settings.Openoptions); }},
    {"MQGMOOPTIONS", OptionValue::Decoded,
     [](const OptionInput& in) {
       if (in.present) settings.gmo.Options = ValueNumber();
     },
     [](int) { Print(Level::Only1, "Get message options: %i\n", settings.gmo.Options); }},
    {"MQPMOOPTIONS", OptionValue::Decoded,
     [](const OptionInput& in) {
       if (in.present) settings.pmo.Options = ValueNumber();
     },
     [](int) { Print(Level::Only1, "Put message options: %i\n", settings.pmo.Options); }},
}};

// ProcessOptionKeyword takes the first entry whose keyword begins the record. A keyword placed
// after one of its own prefixes could therefore never be reached.
constexpr bool NoOptionShadowed() {
  for (std::size_t later = 0; later < kOptions.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (kOptions[later].keyword.starts_with(kOptions[earlier].keyword)) return false;
    }
  }
  return true;
}
static_assert(NoOptionShadowed(), "a longer option keyword must stand before its prefix");
static_assert(std::string_view("WAITINTERVAL").size() == kWaitIntervalOffset);

}  // namespace

bool ProcessOptionKeyword(std::string_view record, int runMode) {
  for (const OptionEntry& option : kOptions) {
    if (!BeginsWith(record, option.keyword)) continue;
    OptionInput input{record, 0, false, runMode};
    const bool decoded =
        option.value == OptionValue::Decoded || (option.value == OptionValue::DecodedInGetMode && runMode == kGetMode);
    if (decoded) {
      // The value area is prepared before each decode, so a value cannot inherit bytes from an
      // earlier option.
      PrepareValueArea(0);
      input.length = DecodeValue(record, option.keyword.size(), runMode);
      input.present = TakePresentValue();
    }
    // A DecodedInGetMode option in put mode skips its effect but still calls its echo, which
    // checks the mode itself.
    if (option.value != OptionValue::DecodedInGetMode || decoded) option.apply(input);
    option.echo(runMode);
    // The record is consumed even when its value was absent and nothing changed.
    return true;
  }
  // Answering false lets DispatchRecord close the OPTIONS block and offer the record to the later
  // steps.
  return false;
}

}  // namespace vexa
