// The MQMD keyword set: every keyword's conversion, padding and echo, the
// field-given flags, prefix keywords, and the shared table routine's checks.
#include "headers/mqmd_keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compose/arena.h"
#include "compose/decoder.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::FreshRun;
using testing::Observe;
using testing::RunResult;

// The four bytes of v in the machine's own order, matching what LoadLong reads from an integer
// field.
std::string Long(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Cuts text to width, then pads: Padded("QM1", 48, ' ') is QM1 followed by 45 blanks.
std::string Padded(std::string_view text, std::size_t width, char pad) {
  std::string s(text.substr(0, width));
  s.resize(width, pad);
  return s;
}
// A copy of the whole current MQMD, so a test can check that only one field changed.
std::string Descriptor() { return std::string(reinterpret_cast<const char*>(CurrentMQMD()), sizeof(MQMD)); }

class MQMDKeywordTest : public ::testing::Test {
 protected:
  // An unexpected end of the run fails the test instead of ending the process.
  void TearDown() override { SetProcessEnd(nullptr); }
  void SetUp() override {
    SetProcessEnd(testing::ThrowRunEnded);
    FreshRun();
    // mqmdGiven outlives a test, so each test starts with every flag clear.
    mqmdGiven = MQMDFieldsGiven{};
  }

  // Applies the records at `level`; answers what was printed.
  std::string Apply(std::initializer_list<std::string_view> records, int level = 1) {
    run.debugLevel = level;
    std::string out;
    OutputCapture capture(out);
    // Every record must be taken; a record that is not fails the test, but the rest are still
    // applied.
    for (std::string_view r : records) EXPECT_TRUE(ProcessMQMDKeyword(r, kPutMode)) << r;
    return out;
  }
};

TEST_F(MQMDKeywordTest, EveryKeywordConvertsPadsAndEchoes) {
  // Zero-padded fields echo up to their first zero byte, so MSGID's hex value and GROUPID's 00 41
  // echo as empty; ApplIdentityData echoes only 24 of its 32 bytes, and STRUCID's echo ends in a
  // blank line.
  struct Case {
    std::vector<std::string> records;
    std::size_t offset;
    std::string field;  // the field's bytes afterwards; nothing else of the MQMD changes
    std::string echo;   // at level 1
  };
  // Between the 0x01 marks the value is hexadecimal: 00 and 24 more pairs decode to 25 bytes, of
  // which the field keeps the first 24, as hex24Field shows.
  const std::string hex24 =
      "MSGID \x01"
      "00"
      "4142434445464748494A4B4C4D4E4F505152535455565758"
      "\x01";
  // Its first byte is zero, which is why the echo shows an empty Msgid.
  const std::string hex24Field = std::string("\0ABCDEFGHIJKLMNOPQRSTUVW", 24);
  // 40 characters for a 28-byte field, to show the cut.
  const std::string name40 = "PUTAPPLNAME " + std::string(40, 'n');
  // Integers take the leading digits (273abc gives 273, abc gives 0), and values past the 32-bit
  // maximum become 2147483647; REPORT adds to what is there, so 256 then 512 gives 768. A keyword
  // is matched as a prefix: PRIORITY5 gives 5, and PRIORITYX 5 gives 0. Text is cut to the field
  // and blank- or zero-padded by field; FORMAT with no value blanks the field, while MSGID with no
  // value keeps what it had.
  const Case cases[] = {
      {{"STRUCID XY"}, offsetof(MQMD, StrucId), "XY  ", "MQMD StrucId: XY  \n\n"},
      {{"VERSION 1"}, offsetof(MQMD, Version), Long(1), "MQMD Version: 1\n"},
      {{"REPORT 256", "REPORT 512"}, offsetof(MQMD, Report), Long(768), "Report options: 256\nReport options: 768\n"},
      {{"MSGTYPE 2"}, offsetof(MQMD, MsgType), Long(2), "MQMD message type: 2\n"},
      {{"EXPIRY 600"}, offsetof(MQMD, Expiry), Long(600), "MQMD expiry: 600\n"},
      {{"FEEDBACK -3"}, offsetof(MQMD, Feedback), Long(-3), "MQMD feedback: -3\n"},
      {{"ENCODING 273abc"}, offsetof(MQMD, Encoding), Long(273), "MQMD encoding: 273\n"},
      {{"CODEDCHARSETID 437"}, offsetof(MQMD, CodedCharSetId), Long(437), "MQMD CCSid: 437\n"},
      {{"FORMAT MQSTR"}, offsetof(MQMD, Format), "MQSTR   ", "MQMD Format: MQSTR   \n"},
      {{"FORMAT MQSTR", "FORMAT"},
       offsetof(MQMD, Format),
       "        ",
       "MQMD Format: MQSTR   \nMQMD Format:         \n"},
      {{"FORMAT ABCDEFGHIJ"}, offsetof(MQMD, Format), "ABCDEFGH", "MQMD Format: ABCDEFGH\n"},
      {{"PRIORITY abc"}, offsetof(MQMD, Priority), Long(0), "MQMD Priority: 0\n"},
      {{"PRIORITY5"}, offsetof(MQMD, Priority), Long(5), "MQMD Priority: 5\n"},
      {{"PRIORITYX 5"}, offsetof(MQMD, Priority), Long(0), "MQMD Priority: 0\n"},
      {{"PERSISTENCE 99999999999"}, offsetof(MQMD, Persistence), Long(2147483647), "MQMD Persistence: 2147483647\n"},
      {{"MSGID ABC"}, offsetof(MQMD, MsgId), Padded("ABC", 24, '\0'), "MQMD Msgid: ABC\n"},
      {{"MSGID ABC", "MSGID"}, offsetof(MQMD, MsgId), Padded("ABC", 24, '\0'), "MQMD Msgid: ABC\nMQMD Msgid: ABC\n"},
      {{hex24}, offsetof(MQMD, MsgId), hex24Field, "MQMD Msgid: \n"},
      {{"CORRELID " + std::string(30, 'c')},
       offsetof(MQMD, CorrelId),
       std::string(24, 'c'),
       "MQMD Correlid: " + std::string(24, 'c') + "\n"},
      {{"BACKOUTCOUNT 3"}, offsetof(MQMD, BackoutCount), Long(3), "MQMD BackoutCount: 3\n"},
      {{"REPLYTOQMGR QM1"},
       offsetof(MQMD, ReplyToQMgr),
       Padded("QM1", 48, ' '),
       "MQMD ReplyToQMgr: " + Padded("QM1", 48, ' ') + "\n"},
      {{"REPLYTOQ QUEUE1"},
       offsetof(MQMD, ReplyToQ),
       Padded("QUEUE1", 48, ' '),
       "MQMD Replytoq: " + Padded("QUEUE1", 48, ' ') + "\n"},
      {{"USERIDENTIFIER bob"}, offsetof(MQMD, UserIdentifier), Padded("bob", 12, ' '), "MQMD Userid: bob         \n"},
      {{"ACCOUNTINGTOKEN tok"}, offsetof(MQMD, AccountingToken), Padded("tok", 32, '\0'), "MQMD Account token: tok\n"},
      {{"APPLIDENTITYDATA " + std::string(30, 'a')},
       offsetof(MQMD, ApplIdentityData),
       Padded(std::string(30, 'a'), 32, '\0'),
       "MQMD ApplIdentityData: " + std::string(24, 'a') + "\n"},
      {{name40}, offsetof(MQMD, PutApplName), std::string(28, 'n'), "MQMD Putapplname: " + std::string(28, 'n') + "\n"},
      {{"PUTAPPLTYPE 6"}, offsetof(MQMD, PutApplType), Long(6), "MQMD Putappltype: 6\n"},
      {{"PUTDATE 20261212"}, offsetof(MQMD, PutDate), "20261212", "MQMD Putdate: 20261212\n"},
      {{"PUTTIME 1200"}, offsetof(MQMD, PutTime), Padded("1200", 8, '\0'), "MQMD Puttime: 1200\n"},
      {{"APPLORIGINDATA ORIGIN"}, offsetof(MQMD, ApplOriginData), "ORIG", "MQMD ApplOriginData ORIG\n"},
      {{"GROUPID \x01"
        "0041\x01"},
       offsetof(MQMD, GroupId),
       Padded(std::string("\0A", 2), 24, '\0'),
       "MQMD Group Id \n"},
      {{"MSGSEQNUMBER 7"}, offsetof(MQMD, MsgSeqNumber), Long(7), "MQMD MsgSeqNumber: 7\n"},
      {{"OFFSET 100"}, offsetof(MQMD, Offset), Long(100), "MQMD Offset: 100\n"},
      {{"MSGFLAGS 8"}, offsetof(MQMD, MsgFlags), Long(8), "MQMD Msgflags: 8\n"},
      {{"ORIGINALLENGTH -5"}, offsetof(MQMD, OriginalLength), Long(-5), "MQMD OriginalLength: -5\n"},
  };
  // Each case starts from a fresh run, so values such as REPORT's sum do not carry over.
  for (const Case& c : cases) {
    FreshRun();
    const std::string name(c.records.front());
    std::string expected = Descriptor();
    // The expectation is the untouched descriptor with only the field's bytes replaced, so a write
    // outside the field fails the comparison.
    expected.replace(c.offset, c.field.size(), c.field);
    run.debugLevel = 1;
    std::string out;
    {
      OutputCapture capture(out);
      for (const std::string& r : c.records) EXPECT_TRUE(ProcessMQMDKeyword(r, kPutMode)) << name;
    }
    EXPECT_EQ(Descriptor(), expected) << name;
    EXPECT_EQ(out, c.echo) << name;
  }
}

TEST_F(MQMDKeywordTest, EchoesOnlyAtLevelOne) {
  // SetUp ran once for this whole loop, so the four REPORT 1 records add up to the 4 checked
  // below.
  for (int level : {-1, 0, 2, 3}) {
    EXPECT_EQ(Apply({"FORMAT MQSTR", "PRIORITY 4", "REPORT 1"}, level), "") << "level " << level;
  }
  EXPECT_EQ(LoadLong(CurrentMQMD() + offsetof(MQMD, Report)), 4);
}

TEST_F(MQMDKeywordTest, CodedCharSetIdAlsoSetsTheCurrentCharacterSet) {
  composition.currentCharacterSet = 850;
  Apply({"CODEDCHARSETID"});
  EXPECT_EQ(composition.currentCharacterSet, 850) << "an empty value changes nothing";
  Apply({"CODEDCHARSETID 437"});
  EXPECT_EQ(composition.currentCharacterSet, 437);
  EXPECT_EQ(LoadLong(CurrentMQMD() + offsetof(MQMD, CodedCharSetId)), 437);
}

TEST_F(MQMDKeywordTest, OtherRecordsAreNotTakenAndChangeNothing) {
  const std::string before = Descriptor();
  run.debugLevel = 1;
  std::string out;
  {
    OutputCapture capture(out);
    // Keywords must be upper case and must open the record: XFORMAT is refused, and REPLYTO,
    // shorter than REPLYTOQ, matches no keyword.
    for (std::string_view r : {"format MQSTR", "MQMDE", "STARTDATA", "", "XFORMAT A", "REPLYTO QM"}) {
      EXPECT_FALSE(ProcessMQMDKeyword(r, kPutMode)) << '"' << r << '"';
    }
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(Descriptor(), before);
  for (bool flag : mqmdGiven.flags) EXPECT_FALSE(flag);
}

TEST_F(MQMDKeywordTest, FieldGivenFlagsAreSetOnRecognitionAndStaySet) {
  // MSGID with no value still sets its flag, because a flag marks recognition, not a stored value;
  // level 0 keeps the echoes out.
  Apply({"MSGID", "REPLYTOQMGR QM1", "FORMAT MQSTR"}, 0);
  for (std::size_t i = 0; i < kMQMDFields; ++i) {
    const auto field = static_cast<MQMDField>(i);
    const bool expected = field == MQMDField::MsgId || field == MQMDField::ReplyToQMgr || field == MQMDField::Format;
    EXPECT_EQ(mqmdGiven[field], expected) << "field " << i;
  }
  // Prefix matching could let REPLYTOQ take a REPLYTOQMGR record; only the longer keyword's flag
  // is set.
  EXPECT_FALSE(mqmdGiven[MQMDField::ReplyToQ]) << "REPLYTOQMGR is not REPLYTOQ";
}

TEST_F(MQMDKeywordTest, EveryKeywordSetsItsOwnFlag) {
  for (const KeywordEntry& e : MQMDKeywords()) {
    mqmdGiven = MQMDFieldsGiven{};
    Apply({e.keyword}, 0);
    int set = 0;
    // Counting the set flags shows the keyword set its own flag and no other.
    for (bool flag : mqmdGiven.flags) set += flag;
    EXPECT_EQ(set, 1) << e.keyword;
    EXPECT_TRUE(*e.given.flag) << e.keyword;
  }
  EXPECT_EQ(MQMDKeywords().size(), kMQMDFields);
}

TEST_F(MQMDKeywordTest, AnMQMDInTheMessageIsFilledWhereverItLies) {
  // StartStructure places the MQMD at the write position; from then on keywords fill that copy at
  // buffer byte 3, and run.putDescriptor stays as it was.
  composition.writePosition = 3;  // an odd offset
  StartStructure(StructureKind::MQMD, kPutMode);
  const std::string putBefore(reinterpret_cast<const char*>(&run.putDescriptor), sizeof(MQMD));
  Apply({"PRIORITY 7", "REPLYTOQ Q2", "VERSION 1"}, 0);
  const std::uint8_t* md = composition.messageBuffer.get() + 3;
  EXPECT_EQ(LoadLong(md + offsetof(MQMD, Priority)), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(md + offsetof(MQMD, ReplyToQ)), 48), Padded("Q2", 48, ' '));
  EXPECT_EQ(LoadLong(md + offsetof(MQMD, Version)), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&run.putDescriptor), sizeof(MQMD)), putBefore)
      << "the put descriptor is untouched";
}

TEST_F(MQMDKeywordTest, FieldValuesLeaveTheRecordedStructureLength) {
  // A field value goes into its field, never into the message: the length the
  // MQMD's start recorded stays whatever the value decodes to.
  StartStructure(StructureKind::MQMD, kPutMode);
  Apply({"MSGID \x01"
         "4142434445464748\x01",
         "CORRELID \x01"
         "00\x01",
         "FORMAT MQSTR"},
        0);
  // The MSGID value decodes to 8 bytes and the CORRELID value to 1, yet the length stays
  // sizeof(MQMD).
  EXPECT_EQ(composition.structureLength, static_cast<std::int32_t>(sizeof(MQMD)));
}

TEST_F(MQMDKeywordTest, DecodingErrorsInAValueEndTheRun) {
  // Level 0 leaves only the error text in the output.
  run.debugLevel = 0;
  const RunResult r = Observe([] {
    // G is not a hexadecimal digit, so decoding fails and the run ends with status 1.
    ProcessMQMDKeyword(
        "MSGID \x01"
        "4G\x01",
        kPutMode);
  });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Input file in error on hexadecimal conversion\n\nVEXAPUT FAILURE\n\n\n\n\n");
}

TEST(MQMDKeywordRecord, OpeningCheck) {
  struct Case {
    std::string_view record;
    bool expected;
  };
  // True only for MQMD on its own or followed by a blank, tab or newline; any other next
  // character, lower case or a shorter word is refused.
  const Case cases[] = {{"MQMD", true},     {"MQMD ", true},  {"MQMD\t", true},   {"MQMD\n", true},
                        {"MQMD x\n", true}, {"MQMDX", false}, {"MQMDE\n", false}, {"XMQMD", false},
                        {"MQM", false},     {"mqmd", false},  {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsMQMDKeywordRecord(c.record), c.expected) << '"' << c.record << '"';
}

// The table checks catch the faults they exist for.
constexpr KeywordEntry kShadowed[] = {
    {"REPLYTOQ", 0, 4, Conversion::Integer, "%i"},
    {"REPLYTOQMGR", 4, 4, Conversion::Integer, "%i"},
};
// The entries are keyword, offset, width, conversion and echo; REPLYTOQ listed before REPLYTOQMGR
// would take that record as a prefix, so the check fails.
static_assert(!NoKeywordShadowed(kShadowed));
constexpr KeywordEntry kOverlapping[] = {
    {"A", 0, 8, Conversion::BlankPadded, "%s"},
    {"B", 4, 4, Conversion::Integer, "%i"},
};
// A covers bytes 0 to 7 and B covers bytes 4 to 7.
static_assert(!FieldsWellFormed(kOverlapping, 64));
// REPLYTOQMGR's field ends at byte 8, past a 6-byte structure.
static_assert(!FieldsWellFormed(kShadowed, 6));  // a field past the structure's end
constexpr KeywordEntry kWrongEcho[] = {{"A", 0, 4, Conversion::Integer, "A: %s\n"}};
// %s does not fit an integer field.
static_assert(!EchoesMatchFields(kWrongEcho));
// Answers the letter of a single conversion, skipping %% and a precision such as .48; two
// conversions or none give 0.
static_assert(EchoConversion("x %.48s %% y\n") == 's' && EchoConversion("%i %i") == 0 && EchoConversion("none") == 0);

TEST(KeywordSet, MQMDTablePassesItsChecks) {
  // The real table passes all three checks that the faulty tables above fail.
  EXPECT_TRUE(NoKeywordShadowed(MQMDKeywords()));
  EXPECT_TRUE(FieldsWellFormed(MQMDKeywords(), sizeof(MQMD)));
  EXPECT_TRUE(EchoesMatchFields(MQMDKeywords()));
}

}  // namespace
}  // namespace vexa
