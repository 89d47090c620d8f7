// The get-and-compare session: the gets, the retry after a truncation, and the
// comparison of the got descriptor and bytes with the script's message.
#include "queue/get_session.h"

#include <vexamq/mqi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "base/end_run.h"
#include "base/fields_given.h"
#include "base/output.h"
#include "base/run_context.h"
#include "queue/session.h"

namespace vexa {

namespace {

enum class FieldKind : std::uint8_t { Bytes, Number };

// One compared descriptor field: its label in the lines, the flag that says
// the script named it, and where it lies in the descriptor.
struct ComparedField {
  const char* label;
  MQMDField given;
  FieldKind kind;
  std::uint16_t offset;
  std::uint16_t width;
  bool hexWhenSame;  // the hexadecimal lines are shown for an equal field too
};

#define VEXA_MQMD_AT(name) \
  static_cast<std::uint16_t>(offsetof(MQMD, name)), static_cast<std::uint16_t>(sizeof(MQMD{}.name))

// In the descriptor's order, which is the order of the comparison.
constexpr ComparedField kComparedFields[] = {
    {"StrucId", MQMDField::StrucId, FieldKind::Bytes, VEXA_MQMD_AT(StrucId), false},
    {"Version", MQMDField::Version, FieldKind::Number, VEXA_MQMD_AT(Version), false},
    {"Report", MQMDField::Report, FieldKind::Number, VEXA_MQMD_AT(Report), false},
    {"MsgType", MQMDField::MsgType, FieldKind::Number, VEXA_MQMD_AT(MsgType), false},
    {"Expiry", MQMDField::Expiry, FieldKind::Number, VEXA_MQMD_AT(Expiry), false},
    {"Feedback", MQMDField::Feedback, FieldKind::Number, VEXA_MQMD_AT(Feedback), false},
    {"Encoding", MQMDField::Encoding, FieldKind::Number, VEXA_MQMD_AT(Encoding), false},
    {"CodedCharSetId", MQMDField::CodedCharSetId, FieldKind::Number, VEXA_MQMD_AT(CodedCharSetId), false},
    {"Format", MQMDField::Format, FieldKind::Bytes, VEXA_MQMD_AT(Format), false},
    {"Priority", MQMDField::Priority, FieldKind::Number, VEXA_MQMD_AT(Priority), false},
    {"Persistence", MQMDField::Persistence, FieldKind::Number, VEXA_MQMD_AT(Persistence), false},
    {"MsgId", MQMDField::MsgId, FieldKind::Bytes, VEXA_MQMD_AT(MsgId), false},
    {"CorrelId", MQMDField::CorrelId, FieldKind::Bytes, VEXA_MQMD_AT(CorrelId), false},
    {"BackoutCount", MQMDField::BackoutCount, FieldKind::Number, VEXA_MQMD_AT(BackoutCount), false},
    {"ReplyToQ", MQMDField::ReplyToQ, FieldKind::Bytes, VEXA_MQMD_AT(ReplyToQ), true},
    {"ReplyToQMgr", MQMDField::ReplyToQMgr, FieldKind::Bytes, VEXA_MQMD_AT(ReplyToQMgr), false},
    {"UserIdentifier", MQMDField::UserIdentifier, FieldKind::Bytes, VEXA_MQMD_AT(UserIdentifier), false},
    {"AccountingToken", MQMDField::AccountingToken, FieldKind::Bytes, VEXA_MQMD_AT(AccountingToken), false},
    {"ApplIdentityData", MQMDField::ApplIdentityData, FieldKind::Bytes, VEXA_MQMD_AT(ApplIdentityData), false},
    {"PutApplType", MQMDField::PutApplType, FieldKind::Number, VEXA_MQMD_AT(PutApplType), false},
    {"PutApplName", MQMDField::PutApplName, FieldKind::Bytes, VEXA_MQMD_AT(PutApplName), false},
    {"PutDate", MQMDField::PutDate, FieldKind::Bytes, VEXA_MQMD_AT(PutDate), false},
    {"PutTime", MQMDField::PutTime, FieldKind::Bytes, VEXA_MQMD_AT(PutTime), false},
    {"ApplOriginData", MQMDField::ApplOriginData, FieldKind::Bytes, VEXA_MQMD_AT(ApplOriginData), false},
    {"GroupId", MQMDField::GroupId, FieldKind::Bytes, VEXA_MQMD_AT(GroupId), false},
    {"MsgSeqNumber", MQMDField::MsgSeqNumber, FieldKind::Number, VEXA_MQMD_AT(MsgSeqNumber), false},
    {"Offset", MQMDField::Offset, FieldKind::Number, VEXA_MQMD_AT(Offset), false},
    {"MsgFlags", MQMDField::MsgFlags, FieldKind::Number, VEXA_MQMD_AT(MsgFlags), false},
    {"OriginalLength", MQMDField::OriginalLength, FieldKind::Number, VEXA_MQMD_AT(OriginalLength), false},
};

#undef VEXA_MQMD_AT

// Every descriptor field with a keyword is compared, once, in the order of
// the field flags; numbers are 32-bit.
constexpr bool FieldTableWellFormed() {
  if (std::size(kComparedFields) != kMQMDFields) return false;
  for (std::size_t i = 0; i < kMQMDFields; ++i) {
    const ComparedField& f = kComparedFields[i];
    if (static_cast<std::size_t>(f.given) != i) return false;
    if (f.kind == FieldKind::Number && f.width != sizeof(MQLONG)) return false;
    if (i > 0 && f.offset <= kComparedFields[i - 1].offset) return false;
  }
  return true;
}
static_assert(FieldTableWellFormed());

// The descriptor the script's MQMD block filled: the put descriptor, which is
// the message's descriptor in a put run. A descriptor laid inside the body
// belongs to the body and is compared with it.
const MQMD& ExpectedDescriptor() { return run.putDescriptor; }

// The one exception of the comparison: an XML message may travel without a
// Format, so a blank got Format passes a script Format of "xml" or "XML".
bool FormatPassedOver(const std::uint8_t* expected, const std::uint8_t* got) {
  const bool xml = std::memcmp(expected, "xml     ", MQ_FORMAT_LENGTH) == 0 ||
                   std::memcmp(expected, "XML     ", MQ_FORMAT_LENGTH) == 0;
  return xml && std::memcmp(got, MQFMT_NONE, MQ_FORMAT_LENGTH) == 0;
}

std::int32_t LoadNumber(const std::uint8_t* at) {
  std::int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// True when the last get handed over the whole message: completed, or only
// warned that its format was in error.
bool DeliveredWhole() {
  return session.compCode == MQCC_OK || (session.compCode == MQCC_WARNING && session.reason == MQRC_FORMAT_ERROR);
}

// A truncated get: the receive buffer is replaced by one of the message's
// length and the get is asked to be repeated. A truncation that reports no
// larger length could never be resolved and is not repeated.
void GrowReceiveBuffer() {
  Print(Level::Below2, "Queue Message Length: %d\n", session.gotLength);
  Print(Level::Below2, "File Message Length: %d\n", composition.messageLength);
  Print(Level::Below2, "Message Truncation Problem - 2080, \tContinuing...\n");
  run.exitCode = MQRC_TRUNCATED_MSG_FAILED;
  if (session.gotLength <= composition.messageLength) return;
  composition.messageLength = session.gotLength;
  session.receiveBuffer.reset();
  session.receiveLength = 0;
  AllocateBuffer(session.gotLength, session.receiveBuffer, run.runMode);
  session.receiveLength = session.gotLength;
  session.retry = true;
}

// The bytes at debug level 1: printable ones as they are, any other as ".".
void ShowBody(const std::uint8_t* bytes, std::int32_t length) {
  if (!ShouldPrint(Level::Only1) || length <= 0) return;
  std::string shown(static_cast<std::size_t>(length), '.');
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (bytes[i] >= 0x20 && bytes[i] <= 0x7E) shown[i] = static_cast<char>(bytes[i]);
  }
  PrintBytes(Level::Only1, shown.data(), shown.size());
}

}  // namespace

std::int32_t RunGetSession() {
  // A failed connect or open does not end the session: the later calls fail
  // too, and the comparisons are skipped.
  ConnectQueueManager();
  OpenQueue();
  SettleMessageLength();
  AllocateMessageCopy();
  CopyMessage();
  session.expectedLength = composition.messageLength;
  GetMessages();
  if (run.exitCode == 0 || run.exitCode == MQRC_TRUNCATED_MSG_FAILED) {
    CompareDescriptors();
    if (composition.hasHeaders) CompareBodies(session.messageCopy.get(), session.receiveBuffer.get());
  }
  CloseQueue();
  return run.exitCode;
}

void GetMessages() {
  for (std::int32_t round = 0; round < run.duplicateCount; ++round) {
    std::memcpy(&run.getDescriptor, &ExpectedDescriptor(), sizeof(MQMD));
    const std::int32_t atStart = run.exitCode;
    do {
      GetMessage();
    } while (session.retry);
    if (DeliveredWhole()) run.exitCode = atStart;
  }
}

std::int32_t GetMessage() {
  session.retry = false;
  session.gotLength = 0;
  MQGET(session.hconn, session.hobj, &run.getDescriptor, &settings.gmo, composition.messageLength,
        session.receiveBuffer.get(), &session.gotLength, &session.compCode, &session.reason);
  Print(Level::Below2, "\nMQGET  reason code: %d\n", session.reason);
  if (session.compCode == MQCC_OK) return run.exitCode;
  if (session.compCode == MQCC_WARNING) {
    Print(Level::Below2, "MQGET caused a warning, reason: %d\n", session.reason);
    if (session.reason == MQRC_TRUNCATED_MSG_FAILED) {
      GrowReceiveBuffer();
    } else if (session.reason == MQRC_FORMAT_ERROR) {
      // Only reported: the message was got and the comparisons decide.
      Print(Level::Below2, "Format Error - 2110, Continuing...");
    } else {
      run.exitCode = session.reason;
    }
    return run.exitCode;
  }
  Print(Level::Below2, "MQGET failed, reason: %d\n", session.reason);
  run.exitCode = 1;
  if (session.reason == MQRC_NO_MSG_AVAILABLE) {
    Print(Level::Below2, "The queue is empty, no message got.\n");
    run.exitCode = MQRC_NO_MSG_AVAILABLE;
  }
  return run.exitCode;
}

void CompareDescriptors() {
  Print(Level::Only1, "\n\nComparing expected with got MQMD fields...\n");
  const auto* expected = reinterpret_cast<const std::uint8_t*>(&ExpectedDescriptor());
  const auto* got = reinterpret_cast<const std::uint8_t*>(&run.getDescriptor);
  for (const ComparedField& field : kComparedFields) {
    if (!mqmdGiven[field.given]) continue;
    const std::uint8_t* e = expected + field.offset;
    const std::uint8_t* g = got + field.offset;
    if (field.given == MQMDField::Format && FormatPassedOver(e, g)) continue;
    const bool same = std::memcmp(e, g, field.width) == 0;
    if (same) {
      ShowFieldSame();
    } else {
      ShowFieldDifferent();
    }
    if (field.kind == FieldKind::Number) {
      ShowFieldNumber(field.label, LoadNumber(e), LoadNumber(g));
      continue;
    }
    ShowFieldText(field.label, e, g, field.width);
    if (!same || field.hexWhenSame) ShowFieldHex(field.label, e, g, field.width);
  }
}

void CompareBodies(const std::uint8_t* expected, const std::uint8_t* got) {
  const std::int32_t expectedLength = session.expectedLength;
  const std::int32_t gotLength = std::max<std::int32_t>(session.gotLength, 0);
  // Never read past the receive buffer, whatever length the get reported.
  const std::int32_t held = std::min(gotLength, session.receiveLength);
  Print(Level::Only1, "\nComparing message body content...\n\n");
  Print(Level::Only1, "Expected Message = ");
  ShowBody(expected, expectedLength);
  Print(Level::Only1, "\n\nGot Message      = ");
  ShowBody(got, held);
  Print(Level::Only1, "\n");

  const std::int32_t shorter = std::min(expectedLength, held);
  std::int32_t differs = 0;
  while (differs < shorter && expected[differs] == got[differs]) ++differs;
  if (gotLength == expectedLength && held == gotLength && differs == shorter) {
    Print(Level::Only1, "Message contents are identical\n\n");
    return;
  }
  run.exitCode = 1;
  Print(Level::Only1, "Message contents are different\n\n");
  if (differs == shorter) return;  // the shorter body is the start of the longer
  Print(Level::Only1, "Messages differ at byte %d\n", differs);
  Print(Level::Only1, "Expected is %c; hex -- %02x\n", expected[differs], expected[differs]);
  Print(Level::Only1, "Got      is %c; hex -- %02x\n", got[differs], got[differs]);
}

void ShowFieldText(const char* label, const std::uint8_t* expected, const std::uint8_t* got, int width) {
  switch (width) {
    case 4:
    case 8:
    case 12:
    case 24:
    case 28:
    case 32:
    case 48:
      break;
    default:
      return;
  }
  Print(Level::Only1, "%s File  : %.*s\n", label, width, reinterpret_cast<const char*>(expected));
  Print(Level::Only1, "%s Queue : %.*s\n", label, width, reinterpret_cast<const char*>(got));
}

void ShowFieldHex(const char* label, const std::uint8_t* expected, const std::uint8_t* got, int width) {
  if (!ShouldPrint(Level::Only1)) return;
  Print(Level::Only1, "%s File  : ", label);
  for (int i = 0; i < width; ++i) Print(Level::Only1, "%02x", expected[i]);
  Print(Level::Only1, "\n");
  Print(Level::Only1, "%s Queue : ", label);
  for (int i = 0; i < width; ++i) Print(Level::Only1, "%02x", got[i]);
  Print(Level::Only1, "\n");
}

void ShowFieldNumber(const char* label, std::int32_t expected, std::int32_t got) {
  Print(Level::Only1, "%s File  : %d\n", label, expected);
  Print(Level::Only1, "%s Queue : %d\n", label, got);
}

void ShowFieldSame() { Print(Level::Only1, "\nMQMD Header contents are the same\n"); }

void ShowFieldDifferent() {
  run.exitCode = 1;
  Print(Level::Only1, "\nMQMD Header contents are different\n");
}

}  // namespace vexa
