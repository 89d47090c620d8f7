// The MQMDE, MQDLH, MQIIH, MQCIH, MQRMH, MQWIH and MQSAPH keyword sets: every
// keyword's field, conversion, padding and echo; prefix keywords; records no
// set takes; the character set; and the masked password.
#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "compose/arena.h"
#include "compose/decoder.h"
#include "headers/mqcih_keywords.h"
#include "headers/mqdlh_keywords.h"
#include "headers/mqiih_keywords.h"
#include "headers/mqmde_keywords.h"
#include "headers/mqrmh_keywords.h"
#include "headers/mqsaph_keywords.h"
#include "headers/mqwih_keywords.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::FreshRun;
using K = StructureKind;

// The seven sets this file covers, in the order the loops walk them.
constexpr K kSevenKinds[] = {K::MQMDE, K::MQDLH, K::MQIIH, K::MQCIH, K::MQRMH, K::MQWIH, K::MQSAPH};

// Hands a record to its set's keyword handler in put mode; true means the handler took the record.
// Any other kind fails the test and returns false.
bool Process(K kind, std::string_view record) {
  switch (kind) {
    case K::MQMDE:
      return ProcessMQMDEKeyword(record, kPutMode);
    case K::MQDLH:
      return ProcessMQDLHKeyword(record, kPutMode);
    case K::MQIIH:
      return ProcessMQIIHKeyword(record, kPutMode);
    case K::MQCIH:
      return ProcessMQCIHKeyword(record, kPutMode);
    case K::MQRMH:
      return ProcessMQRMHKeyword(record, kPutMode);
    case K::MQWIH:
      return ProcessMQWIHKeyword(record, kPutMode);
    case K::MQSAPH:
      return ProcessMQSAPHKeyword(record, kPutMode);
    default:
      ADD_FAILURE() << "not one of the seven sets";
      return false;
  }
}

// The four bytes of v in host byte order, as integer fields are stored.
std::string Long(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Cuts the text to width, then pads it to exactly width bytes.
std::string Padded(std::string_view text, std::size_t width, char pad) {
  std::string s(text.substr(0, width));
  s.resize(width, pad);
  return s;
}
// Wraps hex digits in \x01 marks, the form a hex value takes in a record. For example, Hex("00FF")
// lays bytes 00 and FF.
std::string Hex(std::string_view digits) { return "\x01" + std::string(digits) + "\x01"; }
// Reads Row(kind).size bytes of the structure being built, so a test can compare it before and
// after records.
std::string Laid(K kind) {
  return std::string(reinterpret_cast<const char*>(CurrentStructure(kind)), static_cast<std::size_t>(Row(kind).size));
}

class HeaderKeywords : public ::testing::Test {
 protected:
  // For this suite, SetProcessEnd routes run endings to testing::ThrowRunEnded.
  void SetUp() override {
    SetProcessEnd(testing::ThrowRunEnded);
    FreshRun();
  }
  // Clears the hook again with nullptr.
  void TearDown() override { SetProcessEnd(nullptr); }

  // Lays a fresh structure of `kind` and applies the records at `level`;
  // answers what they printed.
  static std::string Apply(K kind, const std::vector<std::string>& records, int level = 1) {
    // Resetting the run first keeps records of an earlier Apply from carrying over.
    FreshRun();
    StartStructure(kind, kPutMode);
    // The level sets whether handlers echo: cases expect echoes at 1, and other tests see none at
    // 0 and 2.
    run.debugLevel = level;
    std::string out;
    // Whatever the handlers print while capture lives goes into out.
    OutputCapture capture(out);
    // Every record must be taken; a refused record is reported with its set and text.
    for (const std::string& r : records) EXPECT_TRUE(Process(kind, r)) << Row(kind).keyword << ": " << r;
    return out;
  }
};

// Records are applied in order to a fresh structure. Then only field.size() bytes at offset are
// checked against field, and the printed text against echo.
struct Case {
  K kind;
  std::vector<std::string> records;
  std::size_t offset;
  std::string field;  // the field's bytes afterwards; nothing else of the structure changes
  std::string echo;   // at level 1
};

// AT shortens the offsets in the table and is undefined right after it.
#define AT(type, name) offsetof(type, name)

// Forty characters, longer than the 28-byte PutApplName, so the case shows truncation.
const std::string kName40(40, 'n');
// Built on first call and shared with the coverage test, which matches these entries by offset and
// width.
const std::vector<Case>& Cases() {
  // An integer takes leading digits: 273abc gives 273, abc gives 0, a value too big for 32 bits
  // clamps to 2147483647, and FLAGSX 5 gives 0. Text is cut to its width and padded with blanks or
  // zeros, depending on the field. A keyword needs no blank after it, as FLAGS5 and RESERVEDX
  // show. An empty value blanks FORMAT, LANGUAGE and PASSWORD but leaves REASON and GROUPID as
  // they were. One-byte fields echo as signed numbers, so C shows 67 and C3 shows -61. Hex that
  // starts with a zero byte echoes as empty text.
  static const std::vector<Case> cases = {
      // MQMDE
      {K::MQMDE, {"STRUCID XY"}, AT(MQMDE, StrucId), "XY  ", "MQMDE StrucId: XY  \n"},
      {K::MQMDE, {"VERSION 1"}, AT(MQMDE, Version), Long(1), "Version options: 1\n"},
      {K::MQMDE, {"STRUCLENGTH 100"}, AT(MQMDE, StrucLength), Long(100), "MQMDE StrucLength: 100\n"},
      {K::MQMDE, {"ENCODING 273abc"}, AT(MQMDE, Encoding), Long(273), "MQMDE Encoding: 273\n"},
      {K::MQMDE, {"CODEDCHARSETID 437"}, AT(MQMDE, CodedCharSetId), Long(437), "MQMDE CodedCharSetId: 437\n"},
      {K::MQMDE, {"FORMAT MQSTR"}, AT(MQMDE, Format), "MQSTR   ", "MQMDE Format: MQSTR   \n"},
      {K::MQMDE,
       {"FORMAT MQSTR", "FORMAT"},
       AT(MQMDE, Format),
       "        ",
       "MQMDE Format: MQSTR   \nMQMDE Format:         \n"},
      {K::MQMDE, {"FLAGS5"}, AT(MQMDE, Flags), Long(5), "MQMDE Flags: 5\n"},
      {K::MQMDE, {"FLAGSX 5"}, AT(MQMDE, Flags), Long(0), "MQMDE Flags: 0\n"},
      {K::MQMDE, {"GROUPID " + Hex("0041")}, AT(MQMDE, GroupId), Padded({"\0A", 2}, 24, '\0'), "MQMDE GroupId: \n"},
      {K::MQMDE,
       {"GROUPID ABC", "GROUPID"},
       AT(MQMDE, GroupId),
       Padded("ABC", 24, '\0'),
       "MQMDE GroupId: ABC\nMQMDE GroupId: ABC\n"},
      {K::MQMDE, {"MSGSEQNUMBER 7"}, AT(MQMDE, MsgSeqNumber), Long(7), "MQMDE MsgSeqNumber: 7\n"},
      {K::MQMDE, {"OFFSET -100"}, AT(MQMDE, Offset), Long(-100), "MQMDE Offset: -100\n"},
      {K::MQMDE, {"MSGFLAGS 8"}, AT(MQMDE, MsgFlags), Long(8), "MQMDE MsgFlags: 8\n"},
      {K::MQMDE,
       {"ORIGINALLENGTH 99999999999"},
       AT(MQMDE, OriginalLength),
       Long(2147483647),
       "MQMDE OriginalLength: 2147483647\n"},
      // MQDLH
      {K::MQDLH, {"STRUCID DL"}, AT(MQDLH, StrucId), "DL  ", "MQDLH StrucId: DL  \n"},
      {K::MQDLH, {"VERSION 2"}, AT(MQDLH, Version), Long(2), "Version options: 2\n"},
      {K::MQDLH, {"REASON -1"}, AT(MQDLH, Reason), Long(-1), "MQDLH Reason: -1\n"},
      {K::MQDLH, {"REASON 7", "REASON"}, AT(MQDLH, Reason), Long(7), "MQDLH Reason: 7\nMQDLH Reason: 7\n"},
      {K::MQDLH, {"DESTQNAME Q1"}, AT(MQDLH, DestQName), Padded("Q1", 48, '\0'), "MQDLH DestQName: Q1\n"},
      {K::MQDLH, {"DESTQMGRNAME QM1"}, AT(MQDLH, DestQMgrName), Padded("QM1", 48, '\0'), "MQDLH DestQMgrName: QM1\n"},
      {K::MQDLH, {"ENCODING abc"}, AT(MQDLH, Encoding), Long(0), "MQDLH Encoding: 0\n"},
      {K::MQDLH, {"CODEDCHARSETID 850"}, AT(MQDLH, CodedCharSetId), Long(850), "MQDLH CodedCharSetId: 850\n"},
      {K::MQDLH, {"FORMAT MQSTR"}, AT(MQDLH, Format), "MQSTR   ", "MQDLH Format: MQSTR   \n"},
      {K::MQDLH, {"PUTAPPLTYPE 11"}, AT(MQDLH, PutApplType), Long(11), "MQDLH PutApplType: 11\n"},
      {K::MQDLH,
       {"PUTAPPLNAME " + kName40},
       AT(MQDLH, PutApplName),
       std::string(28, 'n'),
       "MQDLH PutApplName: " + std::string(28, 'n') + "\n"},
      {K::MQDLH, {"PUTDATE 20261212"}, AT(MQDLH, PutDate), "20261212", "MQDLH PutDate: 20261212\n"},
      {K::MQDLH, {"PUTTIME 1200"}, AT(MQDLH, PutTime), Padded("1200", 8, '\0'), "MQDLH PutTime: 1200\n"},
      // MQIIH
      {K::MQIIH, {"STRUCID IIHX"}, AT(MQIIH, StrucId), "IIHX", "MQIIH StrucId: IIHX\n"},
      {K::MQIIH, {"VERSION 1"}, AT(MQIIH, Version), Long(1), "Version options: 1\n"},
      {K::MQIIH, {"STRUCLENGTH 84"}, AT(MQIIH, StrucLength), Long(84), "MQIIH StrucLength: 84\n"},
      {K::MQIIH, {"ENCODING 546"}, AT(MQIIH, Encoding), Long(546), "MQIIH Encoding: 546\n"},
      {K::MQIIH, {"CODEDCHARSETID 500"}, AT(MQIIH, CodedCharSetId), Long(500), "MQIIH CodedCharSetId: 500\n"},
      {K::MQIIH, {"FORMAT MQIMSVS"}, AT(MQIIH, Format), "MQIMSVS ", "MQIIH Format: MQIMSVS \n"},
      {K::MQIIH, {"FLAGS 1"}, AT(MQIIH, Flags), Long(1), "MQIIH Flags: 1\n"},
      {K::MQIIH, {"LTERMOVERRIDE ABC"}, AT(MQIIH, LTermOverride), Padded("ABC", 8, '\0'), "MQIIH LTermOverride: ABC\n"},
      {K::MQIIH, {"MFSMAPNAME MAPNAME12345"}, AT(MQIIH, MFSMapName), "MAPNAME1", "MQIIH MFSMapName: MAPNAME1\n"},
      {K::MQIIH,
       {"REPLYTOFORMAT MQSTR"},
       AT(MQIIH, ReplyToFormat),
       Padded("MQSTR", 8, '\0'),
       "MQIIH ReplyToFormat: MQSTR\n"},
      {K::MQIIH, {"AUTHENTICATOR PW"}, AT(MQIIH, Authenticator), Padded("PW", 8, '\0'), "MQIIH Authenticator: PW\n"},
      {K::MQIIH,
       {"TRANINSTANCEID " + Hex("00FF")},
       AT(MQIIH, TranInstanceId),
       Padded({"\0\xFF", 2}, 16, '\0'),
       "MQIIH TranInstanceId: \n"},
      {K::MQIIH, {"TRANSTATE CONTINUE"}, AT(MQIIH, TranState), "C", "MQIIH TransState: 67\n"},
      {K::MQIIH, {"TRANSTATE " + Hex("C3")}, AT(MQIIH, TranState), "\xC3", "MQIIH TransState: -61\n"},
      {K::MQIIH, {"COMMITMODE 1"}, AT(MQIIH, CommitMode), "1", "MQIIH CommitMode: 49\n"},
      {K::MQIIH, {"SECURITYSCOPE"}, AT(MQIIH, SecurityScope), "C", "MQIIH SecurityScope: 67\n"},
      {K::MQIIH, {"RESERVEDX"}, AT(MQIIH, Reserved), "X", "MQIIH Reserved: 88\n"},
      // MQCIH
      {K::MQCIH, {"STRUCID CI"}, AT(MQCIH, StrucId), "CI  ", "MQCIH StrucId: CI  \n"},
      {K::MQCIH, {"VERSION 1"}, AT(MQCIH, Version), Long(1), "Version options: 1\n"},
      {K::MQCIH, {"STRUCLENGTH 164"}, AT(MQCIH, StrucLength), Long(164), "MQCIH StrucLength: 164\n"},
      {K::MQCIH, {"ENCODING 785"}, AT(MQCIH, Encoding), Long(785), "MQCIH Encoding: 785\n"},
      {K::MQCIH, {"CODEDCHARSETID 37"}, AT(MQCIH, CodedCharSetId), Long(37), "MQCIH CodedCharSetId: 37\n"},
      {K::MQCIH, {"FORMAT"}, AT(MQCIH, Format), "        ", "MQCIH Format:         \n"},
      {K::MQCIH, {"FLAGS 2"}, AT(MQCIH, Flags), Long(2), "MQCIH Flags: 2\n"},
      {K::MQCIH, {"RETURNCODE 3"}, AT(MQCIH, ReturnCode), Long(3), "MQCIH ReturnCode: 3\n"},
      {K::MQCIH, {"COMPCODE 2"}, AT(MQCIH, CompCode), Long(2), "MQCIH CompCode: 2\n"},
      {K::MQCIH, {"REASON 2080"}, AT(MQCIH, Reason), Long(2080), "MQCIH Reason: 2080\n"},
      {K::MQCIH, {"UOWCONTROL 273"}, AT(MQCIH, UOWControl), Long(273), "MQCIH UOWControl; 273\n"},
      {K::MQCIH, {"GETWAITINTERVAL -1"}, AT(MQCIH, GetWaitInterval), Long(-1), "MQCIH GetWaitInterval: -1\n"},
      {K::MQCIH, {"LINKTYPE 2"}, AT(MQCIH, LinkType), Long(2), "MQCIH LinkType: 2\n"},
      {K::MQCIH, {"OUTPUTDATALENGTH 500"}, AT(MQCIH, OutputDataLength), Long(500), "MQCIH OutputDataLength: 500\n"},
      {K::MQCIH, {"FACILITYKEEPTIME 30"}, AT(MQCIH, FacilityKeepTime), Long(30), "MQCIH FacilityKeepTime: 30\n"},
      {K::MQCIH, {"ADSDESCRIPTOR 1"}, AT(MQCIH, ADSDescriptor), Long(1), "MQCIH ADSDescriptor: 1\n"},
      {K::MQCIH, {"CONVERSATIONALTASK 1"}, AT(MQCIH, ConversationalTask), Long(1), "MQCIH ConversationalTask: 1\n"},
      {K::MQCIH, {"TASKENDSTATUS 4"}, AT(MQCIH, TaskEndStatus), Long(4), "MQCIH TaskEndStatus: 4\n"},
      {K::MQCIH, {"FACILITYLIKE AB"}, AT(MQCIH, FacilityLike), "AB  ", "MQCIH FacilityLike: AB  \n"},
      {K::MQCIH, {"FACILITY AB"}, AT(MQCIH, Facility), "AB      ", "MQCIH Facility: AB      \n"},
      {K::MQCIH, {"FACILITYX"}, AT(MQCIH, Facility), "X       ", "MQCIH Facility: X       \n"},
      {K::MQCIH,
       {"FACILITY " + Hex("0001020304050607")},
       AT(MQCIH, Facility),
       std::string("\0\1\2\3\4\5\6\7", 8),
       "MQCIH Facility: \n"},
      {K::MQCIH, {"FUNCTION RECEIVE"}, AT(MQCIH, Function), "RECE", "MQCIH Function: RECE\n"},
      {K::MQCIH, {"ABENDCODE AB"}, AT(MQCIH, AbendCode), "AB  ", "MQCIH AbendCode: AB  \n"},
      {K::MQCIH, {"AUTHENTICATOR PW"}, AT(MQCIH, Authenticator), Padded("PW", 8, '\0'), "MQCIH Authenticator: PW\n"},
      {K::MQCIH, {"RESERVED1 R1"}, AT(MQCIH, Reserved1), Padded("R1", 8, '\0'), "MQCIH Reserved1: R1\n"},
      {K::MQCIH,
       {"REPLYTOFORMAT MQSTR"},
       AT(MQCIH, ReplyToFormat),
       Padded("MQSTR", 8, '\0'),
       "MQCIH ReplyToFormat: MQSTR\n"},
      {K::MQCIH, {"REMOTESYSID S1"}, AT(MQCIH, RemoteSysId), Padded("S1", 4, '\0'), "MQCIH RemoteSysId: S1\n"},
      {K::MQCIH, {"REMOTETRANSID T1"}, AT(MQCIH, RemoteTransId), Padded("T1", 4, '\0'), "MQCIH RemoteTransId: T1\n"},
      {K::MQCIH, {"TRANSACTIONID AB"}, AT(MQCIH, TransactionId), Padded("AB", 4, '\0'), "MQCIH TransactionId: AB\n"},
      {K::MQCIH, {"ATTENTIONID PF1"}, AT(MQCIH, AttentionId), Padded("PF1", 4, '\0'), "MQCIH AttentionId: PF1\n"},
      {K::MQCIH, {"STARTCODE S"}, AT(MQCIH, StartCode), Padded("S", 4, '\0'), "MQCIH StartCode: S\n"},
      {K::MQCIH, {"CANCELCODE CANCELLED"}, AT(MQCIH, CancelCode), "CANC", "MQCIH CancelCode: CANC\n"},
      {K::MQCIH,
       {"NEXTTRANSACTIONID NX"},
       AT(MQCIH, NextTransactionId),
       Padded("NX", 4, '\0'),
       "MQCIH NextTransactionId: NX\n"},
      {K::MQCIH, {"RESERVED2 XY"}, AT(MQCIH, Reserved2), Padded("XY", 8, '\0'), "MQCIH Reserved2: XY\n"},
      {K::MQCIH, {"RESERVED3 Z"}, AT(MQCIH, Reserved3), Padded("Z", 8, '\0'), "MQCIH Reserved3: Z\n"},
      {K::MQCIH, {"CURSORPOSITION 12"}, AT(MQCIH, CursorPosition), Long(12), "MQCIH CursorPosition: 12\n"},
      {K::MQCIH, {"ERROROFFSET 9"}, AT(MQCIH, ErrorOffset), Long(9), "MQCIH ErrorOffset: 9\n"},
      {K::MQCIH, {"INPUTITEM 3"}, AT(MQCIH, InputItem), Long(3), "MQCIH InputItem: 3\n"},
      {K::MQCIH, {"RESERVED4 7"}, AT(MQCIH, Reserved4), Long(7), "MQCIH Reserved4: 7\n"},
      // MQRMH
      {K::MQRMH, {"STRUCID RM"}, AT(MQRMH, StrucId), "RM  ", "MQRMH StrucId: RM  \n"},
      {K::MQRMH, {"VERSION 1"}, AT(MQRMH, Version), Long(1), "Version options: 1\n"},
      {K::MQRMH, {"STRUCLENGTH 108"}, AT(MQRMH, StrucLength), Long(108), "MQRMH StrucLength: 108\n"},
      {K::MQRMH, {"ENCODING 273"}, AT(MQRMH, Encoding), Long(273), "MQRMH Encoding: 273\n"},
      {K::MQRMH, {"CODEDCHARSETID 819"}, AT(MQRMH, CodedCharSetId), Long(819), "MQRMH CodedCharSetId: 819\n"},
      {K::MQRMH, {"FORMAT MQSTR"}, AT(MQRMH, Format), "MQSTR   ", "MQRMH Format: MQSTR   \n"},
      {K::MQRMH, {"FLAGS 1"}, AT(MQRMH, Flags), Long(1), "MQRMH Flags: 1\n"},
      {K::MQRMH, {"OBJECTTYPE ABC"}, AT(MQRMH, ObjectType), "ABC     ", "MQRMH ObjectType: ABC     \n"},
      {K::MQRMH,
       {"OBJECTINSTANCEID ID1"},
       AT(MQRMH, ObjectInstanceId),
       Padded("ID1", 24, ' '),
       "MQRMH ObjectInstanceId: " + Padded("ID1", 24, ' ') + "\n"},
      {K::MQRMH, {"SRCENVLENGTH 4"}, AT(MQRMH, SrcEnvLength), Long(4), "MQRMH SrcEnvLength: 4\n"},
      {K::MQRMH, {"SRCENVOFFSET 108"}, AT(MQRMH, SrcEnvOffset), Long(108), "MQRMH SrcEnvOffset: 108\n"},
      {K::MQRMH, {"SRCNAMELENGTH 9"}, AT(MQRMH, SrcNameLength), Long(9), "MQRMH SrcNameLength: 9\n"},
      {K::MQRMH, {"SRCNAMEOFFSET 112"}, AT(MQRMH, SrcNameOffset), Long(112), "MQRMH SrcNameOffset: 112\n"},
      {K::MQRMH, {"DESTENVLENGTH 5"}, AT(MQRMH, DestEnvLength), Long(5), "MQRMH DestEnvLength: 5\n"},
      {K::MQRMH, {"DESTENVOFFSET 121"}, AT(MQRMH, DestEnvOffset), Long(121), "MQRMH DestEnvOffset: 121\n"},
      {K::MQRMH, {"DESTNAMELENGTH 6"}, AT(MQRMH, DestNameLength), Long(6), "MQRMH DestNameLength: 6\n"},
      {K::MQRMH, {"DESTNAMEOFFSET 126"}, AT(MQRMH, DestNameOffset), Long(126), "MQRMH DestNameOffset: 126\n"},
      {K::MQRMH,
       {"DATALOGICALLENGTH 1000"},
       AT(MQRMH, DataLogicalLength),
       Long(1000),
       "MQRMH DataLogicalLength: 1000\n"},
      {K::MQRMH, {"DATALOGICALOFFSET2 16"}, AT(MQRMH, DataLogicalOffset2), Long(16), "MQRMH DataLogicalOffset2: 16\n"},
      {K::MQRMH, {"DATALOGICALOFFSET 8"}, AT(MQRMH, DataLogicalOffset), Long(8), "MQRMH DataLogicalOffset: 8\n"},
      // MQWIH
      {K::MQWIH, {"STRUCID WI"}, AT(MQWIH, StrucId), "WI  ", "MQWIH StrucId: WI  \n"},
      {K::MQWIH, {"VERSION 1"}, AT(MQWIH, Version), Long(1), "Version options: 1\n"},
      {K::MQWIH, {"STRUCLENGTH 120"}, AT(MQWIH, StrucLength), Long(120), "MQWIH StrucLength: 120\n"},
      {K::MQWIH, {"ENCODING 273"}, AT(MQWIH, Encoding), Long(273), "MQWIH Encoding: 273\n"},
      {K::MQWIH, {"CODEDCHARSETID 1208"}, AT(MQWIH, CodedCharSetId), Long(1208), "MQWIH CodedCharSetId: 1208\n"},
      {K::MQWIH, {"FORMAT MQSTR"}, AT(MQWIH, Format), "MQSTR   ", "MQWIH Format: MQSTR   \n"},
      {K::MQWIH, {"FLAGS 0"}, AT(MQWIH, Flags), Long(0), "MQWIH Flags: 0\n"},
      {K::MQWIH,
       {"SERVICENAME ORDER"},
       AT(MQWIH, ServiceName),
       Padded("ORDER", 32, ' '),
       "MQWIH ServiceName: " + Padded("ORDER", 32, ' ') + "\n"},
      {K::MQWIH, {"SERVICESTEP STEP1"}, AT(MQWIH, ServiceStep), "STEP1   ", "MQWIH ServiceStep: STEP1   \n"},
      {K::MQWIH,
       {"MSGTOKEN " + Hex("00112233")},
       AT(MQWIH, MsgToken),
       Padded({"\0\x11\x22\x33", 4}, 16, ' '),
       "MQWIH MsgToken: \n"},
      {K::MQWIH, {"RESERVED AB"}, AT(MQWIH, Reserved), Padded("AB", 32, '\0'), "MQWIH Reserved: AB\n"},
      // MQSAPH
      {K::MQSAPH, {"STRUCID SA"}, AT(MQSAPH, StrucId), "SA  ", "MQSAPH StrucId: SA  \n"},
      {K::MQSAPH, {"VERSION 1"}, AT(MQSAPH, Version), Long(1), "Version options: 1\n"},
      {K::MQSAPH, {"STRUCLENGTH 108"}, AT(MQSAPH, StrucLength), Long(108), "MQSAPH StrucLength: 108\n"},
      {K::MQSAPH, {"ENCODING 273"}, AT(MQSAPH, Encoding), Long(273), "MQSAPH Encoding: 273\n"},
      {K::MQSAPH, {"CODEDCHARSETID 819"}, AT(MQSAPH, CodedCharSetId), Long(819), "MQSAPH CodedCharSetId: 819\n"},
      {K::MQSAPH, {"FORMAT MQSTR"}, AT(MQSAPH, Format), "MQSTR   ", "MQSAPH Format: MQSTR   \n"},
      {K::MQSAPH, {"FLAGS 3"}, AT(MQSAPH, Flags), Long(3), "MQSAPH Flags: 3\n"},
      {K::MQSAPH, {"CLIENT 0001"}, AT(MQSAPH, Client), "000", "MQSAPH Client: 000\n"},
      {K::MQSAPH, {"LANGUAGE EN"}, AT(MQSAPH, Language), "E", "MQSAPH Language: E\n"},
      {K::MQSAPH, {"LANGUAGE EN", "LANGUAGE"}, AT(MQSAPH, Language), " ", "MQSAPH Language: E\nMQSAPH Language:  \n"},
      {K::MQSAPH,
       {"HOSTNAME"},
       AT(MQSAPH, HostName),
       std::string(48, ' '),
       "MQSAPH HostName: " + std::string(48, ' ') + "\n"},
      {K::MQSAPH,
       {"USERID TESTER"},
       AT(MQSAPH, UserId),
       Padded("TESTER", 12, ' '),
       "MQSAPH UserId: " + Padded("TESTER", 12, ' ') + "\n"},
      // The password goes into its field, never into the echo.
      {K::MQSAPH, {"PASSWORD s3cret"}, AT(MQSAPH, Password), "s3cret  ", "MQSAPH Password: ********\n"},
      {K::MQSAPH,
       {"PASSWORD s3cret", "PASSWORD"},
       AT(MQSAPH, Password),
       "        ",
       "MQSAPH Password: ********\nMQSAPH Password: ********\n"},
      {K::MQSAPH, {"SYSTEMNUMBER 5"}, AT(MQSAPH, SystemNumber), "5 ", "MQSAPH SystemNumber: 5 \n"},
      {K::MQSAPH, {"RESERVED ZZZ"}, AT(MQSAPH, Reserved), "ZZ", "MQSAPH Reserved: ZZ\n"},
  };
  return cases;
}

#undef AT

TEST_F(HeaderKeywords, EveryKeywordConvertsPadsAndEchoes) {
  for (const Case& c : Cases()) {
    // Names the failing case by its set and first record.
    const std::string name = std::string(Row(c.kind).keyword) + ": " + c.records.front();
    FreshRun();
    StartStructure(c.kind, kPutMode);
    // The expectation starts from the freshly laid structure and changes only the case's field, so
    // any byte a record writes outside that field fails the comparison.
    std::string expected = Laid(c.kind);
    // Guards the replace: a field reaching past the end would grow the expected string instead of
    // failing.
    ASSERT_LE(c.offset + c.field.size(), expected.size()) << name;
    expected.replace(c.offset, c.field.size(), c.field);
    // Apply lays the structure again, so the expectation relies on StartStructure laying the same
    // bytes every time.
    const std::string echo = Apply(c.kind, c.records);
    EXPECT_EQ(Laid(c.kind), expected) << name;
    EXPECT_EQ(echo, c.echo) << name;
  }
}

TEST_F(HeaderKeywords, EveryKeywordOfEverySetHasACase) {
  for (K kind : kSevenKinds) {
    // Some case must write each table entry's offset and width. The keyword text is not compared,
    // so any case on that field counts.
    for (const KeywordEntry& e : KeywordTableOf(kind)) {
      bool covered = false;
      for (const Case& c : Cases()) {
        // Both offset and width must agree, so a case on a shorter field at the same offset would
        // not count.
        covered = covered || (c.kind == kind && c.offset == e.offset && c.field.size() == e.width);
      }
      EXPECT_TRUE(covered) << Row(kind).keyword << " " << e.keyword;
    }
  }
}

TEST_F(HeaderKeywords, PrefixKeywordsReachTheirOwnFields) {
  // Applied at level 0, so nothing is echoed. Both records begin with FACILITY, yet Facility keeps
  // its 8 zero bytes, so neither was read as FACILITY with a value.
  Apply(K::MQCIH, {"FACILITYKEEPTIME 30", "FACILITYLIKE AB"}, 0);
  const std::uint8_t* cih = CurrentStructure(K::MQCIH);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cih + offsetof(MQCIH, Facility)), 8), std::string(8, '\0'))
      << "FACILITY keeps its default";
  // Likewise DATALOGICALOFFSET2 writes only its own field, and DataLogicalOffset stays 0.
  Apply(K::MQRMH, {"DATALOGICALOFFSET2 16"}, 0);
  EXPECT_EQ(LoadLong(CurrentStructure(K::MQRMH) + offsetof(MQRMH, DataLogicalOffset)), 0);
  EXPECT_EQ(LoadLong(CurrentStructure(K::MQRMH) + offsetof(MQRMH, DataLogicalOffset2)), 16);
}

TEST_F(HeaderKeywords, OtherRecordsAreNotTakenAndChangeNothing) {
  for (K kind : kSevenKinds) {
    FreshRun();
    StartStructure(kind, kPutMode);
    const std::string before = Laid(kind);
    // Level 1 would echo any record that was taken, so an empty capture shows none was.
    run.debugLevel = 1;
    std::string out;
    {
      OutputCapture capture(out);
      // Keywords match only their exact upper-case spelling. Lower- or mixed-case keywords,
      // records of other blocks, an empty line, a keyword with an extra leading letter and the
      // bare prefix STRUC are all refused.
      for (std::string_view r : {"encoding 273", "Format MQSTR", "MQMD", "STARTDATA", "", "XFLAGS 1", "STRUC 4"}) {
        EXPECT_FALSE(Process(kind, r)) << Row(kind).keyword << ": \"" << r << '"';
      }
    }
    // Refused records print nothing, even at level 1, and leave every byte as it was.
    EXPECT_EQ(out, "") << Row(kind).keyword;
    EXPECT_EQ(Laid(kind), before) << Row(kind).keyword;
  }
}

TEST_F(HeaderKeywords, CodedCharSetIdAlsoSetsTheCurrentCharacterSetAndEchoesOnlyAtLevelOne) {
  for (K kind : kSevenKinds) {
    // At level 0 no set echoes anything. CODEDCHARSETID also records 850 as composition's current
    // character set, and the FORMAT and VERSION records after it leave that value alone.
    EXPECT_EQ(Apply(kind, {"CODEDCHARSETID 850", "FORMAT MQSTR", "VERSION 2"}, 0), "") << Row(kind).keyword;
    EXPECT_EQ(composition.currentCharacterSet, 850) << Row(kind).keyword;
    // Setting another value lets the next step show whether an empty value touches it.
    composition.currentCharacterSet = 437;
    // At level 2 the empty CODEDCHARSETID must still be taken and print nothing.
    run.debugLevel = 2;
    std::string out;
    {
      OutputCapture capture(out);
      EXPECT_TRUE(Process(kind, "CODEDCHARSETID"));
    }
    EXPECT_EQ(out, "") << Row(kind).keyword;
    EXPECT_EQ(composition.currentCharacterSet, 437) << Row(kind).keyword << ": an empty value changes nothing";
  }
}

TEST_F(HeaderKeywords, AValueLeavesTheRecordedStructureLength) {
  std::string digits;
  // Sixty pairs of hex digits make 60 bytes, more than the 48-byte DestQName holds.
  for (int i = 0; i < 60; ++i) digits += "41";
  // STRUCID comes after the overlong value to show that records still apply after it.
  Apply(K::MQDLH, {"DESTQNAME " + Hex(digits), "STRUCID AB"}, 0);
  // The value stops at 48 bytes instead of running into the next field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CurrentStructure(K::MQDLH) + offsetof(MQDLH, DestQName)), 48),
            std::string(48, 'A'));
  // structureLength stays sizeof(MQDLH) after both records.
  EXPECT_EQ(composition.structureLength, static_cast<std::int32_t>(sizeof(MQDLH)));
}

// The checks on the rows that name their field or mask their value.
constexpr KeywordEntry kFieldAndFormat[] = {
    {.keyword = "A", .width = 4, .conversion = Conversion::Integer, .echo = "A: %i\n", .field = "A"}};
// Compile-time checks of EchoesMatchFields: an entry with both an echo format and a field name is
// rejected.
static_assert(!EchoesMatchFields(kFieldAndFormat));
constexpr KeywordEntry kFieldWithoutValue[] = {{.keyword = "A", .field = "A"}};
// A field name without a width or conversion is rejected.
static_assert(!EchoesMatchFields(kFieldWithoutValue));
constexpr KeywordEntry kMaskedInteger[] = {
    {.keyword = "A", .width = 4, .conversion = Conversion::Integer, .echo = "A: %i\n", .masked = true}};
// A masked integer echoed with %i is rejected.
static_assert(!EchoesMatchFields(kMaskedInteger));
constexpr KeywordEntry kMaskedText[] = {
    {.keyword = "A", .width = 8, .conversion = Conversion::BlankPadded, .echo = "A: %s\n", .masked = true}};
// Masked blank-padded text echoed with %s is accepted.
static_assert(EchoesMatchFields(kMaskedText));
constexpr KeywordEntry kWideCharacter[] = {{.keyword = "A", .width = 2, .conversion = Conversion::BlankCharacter}};
// FieldsWellFormed rejects a BlankCharacter entry of width 2 when given 8 as its second argument.
static_assert(!FieldsWellFormed(kWideCharacter, 8));

}  // namespace
}  // namespace vexa
