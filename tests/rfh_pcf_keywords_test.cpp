// The MQRFH, MQRFH2 and PCF keyword sets: each keyword's field and echo, the
// string that MQCFST's STRING writes behind the structure, and the keywords
// whose effects reach beyond their field (data announced, the RFH2 position,
// the message length fixed by MQCFIL's STRUCLENGTH).
#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_image.h"
#include "compose/arena.h"
#include "headers/pcf_keywords.h"
#include "headers/rfh_keywords.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::FreshRun;
using testing::Hex;
using testing::ReadOnly;
using testing::RunResult;

// The four bytes of `v` in the machine's own byte order, as a long field is stored.
std::string Long(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// A copy of `count` bytes of the message buffer, starting at offset `at`.
std::string Bytes(std::int64_t at, std::int64_t count) {
  return std::string(reinterpret_cast<const char*>(composition.messageBuffer.get() + at),
                     static_cast<std::size_t>(count));
}
// The composed message: the buffer up to `messageLength`.
std::string Message() { return Bytes(0, composition.messageLength); }

// Builds expected byte images field by field, in the order the structures lay them.
class Image : public testing::ByteImageBase<Image> {
 public:
  Image& MQCFH() { return L(1).L(36).L(1).L(0).L(1).L(1).L(0).L(0).L(0); }
  Image& MQCFST(std::int32_t strucLength, std::int32_t stringLength) {
    // The string length is passed apart from the structure length; for "abc" the tests pass 23 =
    // 20 + 3.
    return L(4).L(strucLength).L(0).L(0).L(stringLength);
  }
  // With three values the tests pass 28 = 16 + 3 × 4.
  Image& MQCFIL(std::int32_t strucLength, std::int32_t count) { return L(5).L(strucLength).L(0).L(count); }
  Image& MQRFH2(std::int32_t strucLength) { return S("RFH ").L(2).L(strucLength).L(546).L(-2).Blanks(8).L(0).L(437); }
};

// Lays a structure of `kind` at the start of a fresh run's buffer.
void LayAlone(StructureKind kind) {
  // The structure is laid at offset 0 of a fresh buffer, and the message is exactly that
  // structure's size.
  FreshRun();
  StartStructure(kind, kPutMode);
  composition.messageLength = Row(kind).size;
  // Structures whose row marks data in progress get their pending data section, as the reader
  // would set it.
  if (Row(kind).marksDataInProgress) dataSection.Pending(kind) = true;  // as the reader opens it
}

// Each field keyword must change only its own field, echo at level 1 and leave the message length
// alone.
TEST(RfhPcfKeywords, EveryFieldKeywordStoresAndEchoes) {
  struct Case {
    StructureKind kind;
    std::vector<std::string> records;
    std::size_t offset;
    std::string field;  // the field's bytes afterwards; nothing else of the structure changes
    std::string echo;   // at level 1
  };
  using K = StructureKind;
  // Character fields are padded with blanks: "XY" becomes "XY  " in a 4-byte StrucId. FORMAT
  // without a value blanks the 8 bytes, while COMMAND without a value keeps 8 and echoes it again.
  const Case cases[] = {
      {K::MQRFH, {"STRUCID XY"}, offsetof(MQRFH, StrucId), "XY  ", "MQRFH StrucId: XY  \n"},
      {K::MQRFH, {"VERSION 2"}, offsetof(MQRFH, Version), Long(2), "MQRFH Version: 2\n"},
      {K::MQRFH, {"STRUCLENGTH 48"}, offsetof(MQRFH, StrucLength), Long(48), "MQRFH StrucLength: 48\n"},
      {K::MQRFH, {"ENCODING 273"}, offsetof(MQRFH, Encoding), Long(273), "MQRFH Encoding: 273\n"},
      {K::MQRFH, {"CODEDCHARSETID 850"}, offsetof(MQRFH, CodedCharSetId), Long(850), "MQRFH CodedCharSetId: 850\n"},
      {K::MQRFH, {"FORMAT MQSTR"}, offsetof(MQRFH, Format), "MQSTR   ", "MQRFH Format: MQSTR   \n"},
      {K::MQRFH,
       {"FORMAT MQSTR", "FORMAT"},
       offsetof(MQRFH, Format),
       "        ",
       "MQRFH Format: MQSTR   \nMQRFH Format:         \n"},
      {K::MQRFH, {"FLAGS 1"}, offsetof(MQRFH, Flags), Long(1), "MQRFH Flags: 1\n"},
      {K::MQRFH2, {"STRUCID AB"}, offsetof(MQRFH2, StrucId), "AB  ", "MQRFH2 StrucId: AB  \n"},
      {K::MQRFH2, {"VERSION 3"}, offsetof(MQRFH2, Version), Long(3), "MQRFH2 Version: 3\n"},
      {K::MQRFH2, {"STRUCLENGTH 60"}, offsetof(MQRFH2, StrucLength), Long(60), "MQRFH2 StrucLength: 60\n"},
      {K::MQRFH2, {"ENCODING 1"}, offsetof(MQRFH2, Encoding), Long(1), "MQRFH2 Encoding: 1\n"},
      {K::MQRFH2,
       {"CODEDCHARSETID 1208"},
       offsetof(MQRFH2, CodedCharSetId),
       Long(1208),
       "MQRFH2 CodedCharSetId: 1208\n"},
      {K::MQRFH2, {"FORMAT MQHRF2"}, offsetof(MQRFH2, Format), "MQHRF2  ", "MQRFH2 Format: MQHRF2  \n"},
      {K::MQRFH2, {"FLAGS 4"}, offsetof(MQRFH2, Flags), Long(4), "MQRFH2 Flags: 4\n"},
      {K::MQRFH2,
       {"NAMEVALUECCSID 1208"},
       offsetof(MQRFH2, NameValueCCSID),
       Long(1208),
       "MQRFH2 NameValueCCSID: 1208\n"},
      {K::MQCFH, {"TYPE 2"}, offsetof(MQCFH, Type), Long(2), "MQCFH Type options: 2\n"},
      {K::MQCFH, {"STRUCLENGTH 40"}, offsetof(MQCFH, StrucLength), Long(40), "MQCFH StrucLength: 40\n"},
      {K::MQCFH, {"VERSION 3"}, offsetof(MQCFH, Version), Long(3), "MQCFH Version options: 3\n"},
      {K::MQCFH, {"COMMAND 8"}, offsetof(MQCFH, Command), Long(8), "MQCFH Command: 8\n"},
      {K::MQCFH, {"MSGSEQNUMBER 5"}, offsetof(MQCFH, MsgSeqNumber), Long(5), "MQCFH MsgSeqNumber: 5\n"},
      {K::MQCFH, {"CONTROL 0"}, offsetof(MQCFH, Control), Long(0), "MQCFH Control: 0\n"},
      {K::MQCFH, {"COMPCODE 2"}, offsetof(MQCFH, CompCode), Long(2), "MQCFH CompCode: 2\n"},
      {K::MQCFH, {"REASON 2035"}, offsetof(MQCFH, Reason), Long(2035), "MQCFH Reason: 2035\n"},
      {K::MQCFH, {"PARAMETERCOUNT 3"}, offsetof(MQCFH, ParameterCount), Long(3), "MQCFH ParameterCount: 3\n"},
      {K::MQCFH, {"COMMAND 8", "COMMAND"}, offsetof(MQCFH, Command), Long(8), "MQCFH Command: 8\nMQCFH Command: 8\n"},
      {K::MQCFIN, {"TYPE 3"}, offsetof(MQCFIN, Type), Long(3), "MQCFIN Type options: 3\n"},
      {K::MQCFIN, {"STRUCLENGTH 16"}, offsetof(MQCFIN, StrucLength), Long(16), "MQCFIN StrucLength: 16\n"},
      {K::MQCFIN, {"PARAMETER 1001"}, offsetof(MQCFIN, Parameter), Long(1001), "MQCFIN Parameter options: 1001\n"},
      {K::MQCFIN, {"VALUE 9"}, offsetof(MQCFIN, Value), Long(9), "MQCFIN Value: 9\n"},
      {K::MQCFST, {"TYPE 4"}, offsetof(MQCFST, Type), Long(4), "MQCFST Type options: 4\n"},
      {K::MQCFST, {"STRUCLENGTH 28"}, offsetof(MQCFST, StrucLength), Long(28), "MQCFST StrucLength: 28\n"},
      {K::MQCFST, {"PARAMETER 2016"}, offsetof(MQCFST, Parameter), Long(2016), "MQCFST Parameter options: 2016\n"},
      {K::MQCFST, {"CODEDCHARSETID 437"}, offsetof(MQCFST, CodedCharSetId), Long(437), "MQCFST CodedCharSetId: 437\n"},
      {K::MQCFST, {"STRINGLENGTH 8"}, offsetof(MQCFST, StringLength), Long(8), "MQCFST StringLength: 8\n"},
      {K::MQCFIL, {"TYPE 5"}, offsetof(MQCFIL, Type), Long(5), "MQCFIL Type options: 5\n"},
      {K::MQCFIL, {"PARAMETER 1002"}, offsetof(MQCFIL, Parameter), Long(1002), "MQCFIL Parameter options: 1002\n"},
      {K::MQCFIL, {"COUNT 2"}, offsetof(MQCFIL, Count), Long(2), "MQCFIL Count: 2\n"},
      {K::MQCFSL, {"TYPE 6"}, offsetof(MQCFSL, Type), Long(6), "MQCFSL Type options: 6\n"},
      {K::MQCFSL, {"STRUCLENGTH 44"}, offsetof(MQCFSL, StrucLength), Long(44), "MQCFSL StrucLength: 44\n"},
      {K::MQCFSL, {"PARAMETER 3"}, offsetof(MQCFSL, Parameter), Long(3), "MQCFSL Parameter options: 3\n"},
      {K::MQCFSL, {"CODEDCHARSETID 819"}, offsetof(MQCFSL, CodedCharSetId), Long(819), "MQCFSL CodedCharSetId: 819\n"},
      {K::MQCFSL, {"COUNT 2"}, offsetof(MQCFSL, Count), Long(2), "MQCFSL Count: 2\n"},
      {K::MQCFSL, {"STRINGLENGTH 10"}, offsetof(MQCFSL, StringLength), Long(10), "MQCFSL StringLength: 10\n"},
  };
  for (const Case& c : cases) {
    // A case name for failure messages: the structure's keyword and its first record.
    const std::string name = std::string(Row(c.kind).keyword) + " " + c.records.front();
    LayAlone(c.kind);
    const std::size_t size = static_cast<std::size_t>(Row(c.kind).size);
    // The structure as laid, with only the field replaced; any other changed byte makes the
    // comparison fail.
    std::string expected = Bytes(0, static_cast<std::int64_t>(size));
    expected.replace(c.offset, c.field.size(), c.field);
    run.debugLevel = 1;
    std::string out;
    {
      OutputCapture capture(out);
      // Each record here belongs to the set, so the answer must be non-null.
      for (const std::string& r : c.records) EXPECT_NE(ProcessKeywordSet(c.kind, r, kPutMode), nullptr) << name;
    }
    EXPECT_EQ(Hex(Bytes(0, static_cast<std::int64_t>(size))), Hex(expected)) << name;
    EXPECT_EQ(out, c.echo) << name;
    EXPECT_EQ(composition.messageLength, Row(c.kind).size) << name;
  }
  // The Process operations answer whether the record was theirs.
  LayAlone(StructureKind::MQCFIN);
  // COUNT is not a field of MQCFIN, and NAMEVALUECCSID is not one of MQRFH, so these calls answer
  // false.
  EXPECT_FALSE(ProcessMQCFINKeyword("COUNT 3", kPutMode));
  EXPECT_TRUE(ProcessMQCFINKeyword("VALUE 3", kPutMode));
  LayAlone(StructureKind::MQRFH);
  EXPECT_FALSE(ProcessMQRFHKeyword("NAMEVALUECCSID 3", kPutMode));
}

// CODEDCHARSETID also sets `composition.currentCharacterSet` for these four structures; without a
// value, neither the field nor the current character set changes.
TEST(RfhPcfKeywords, CharacterSetKeywordsSetTheCurrentCharacterSet) {
  for (StructureKind kind :
       {StructureKind::MQRFH, StructureKind::MQRFH2, StructureKind::MQCFST, StructureKind::MQCFSL}) {
    LayAlone(kind);
    ProcessKeywordSet(kind, "CODEDCHARSETID 1208", kPutMode);
    EXPECT_EQ(composition.currentCharacterSet, 1208) << Row(kind).keyword;
    ProcessKeywordSet(kind, "CODEDCHARSETID", kPutMode);
    EXPECT_EQ(composition.currentCharacterSet, 1208) << Row(kind).keyword << ": no value, no change";
  }
}

TEST(RfhPcfKeywords, StringWritesTheStringBehindTheMQCFST) {
  LayAlone(StructureKind::MQCFST);
  run.debugLevel = 1;
  std::string out;
  {
    OutputCapture capture(out);
    ProcessMQCFSTKeyword("STRING abc", kPutMode);
  }
  // The string lies directly behind the 20-byte MQCFST: StringLength 3 and StrucLength 20 + 3 =
  // 23.
  EXPECT_EQ(Hex(Message()), Hex(Image().MQCFST(23, 3).S("abc").bytes()));
  EXPECT_EQ(composition.writePosition, 23) << "the next structure lies directly behind, unpadded";
  EXPECT_EQ(out, "MQCFST String: abc\n");
  EXPECT_FALSE(dataSection.Pending(StructureKind::MQCFST)) << "complete: no later section is its string";

  // Given again, the string replaces the first; a text span keeps blanks.
  ProcessMQCFSTKeyword("STRING \x02QUEUE A\x02", kPutMode);
  // A 7-byte string makes 20 + 7 = 27. A later 2-byte string shrinks the message to 22, so nothing
  // of the longer string is left behind it.
  EXPECT_EQ(Hex(Message()), Hex(Image().MQCFST(27, 7).S("QUEUE A").bytes()));
  ProcessMQCFSTKeyword("STRING xy", kPutMode);
  EXPECT_EQ(Hex(Message()), Hex(Image().MQCFST(22, 2).S("xy").bytes()));

  // Lengths given by keyword stay; without a value nothing is written.
  LayAlone(StructureKind::MQCFST);
  ProcessMQCFSTKeyword("STRINGLENGTH 48", kPutMode);
  ProcessMQCFSTKeyword("STRING", kPutMode);
  // STRING without a value writes nothing, so StrucLength stays 20 and StringLength stays the
  // given 48.
  EXPECT_EQ(Hex(Message()), Hex(Image().MQCFST(20, 48).bytes()));
  EXPECT_TRUE(dataSection.Pending(StructureKind::MQCFST)) << "its data section may still come";
  ProcessMQCFSTKeyword("STRING abcd", kPutMode);
  // The four bytes make StrucLength 24, while StringLength keeps the given 48.
  EXPECT_EQ(Hex(Message()), Hex(Image().MQCFST(24, 48).S("abcd").bytes()));
}

TEST(RfhPcfKeywords, AStringPastTheBufferEndIsRefused) {
  LayAlone(StructureKind::MQCFST);
  // The MQCFST is placed so that it ends two bytes before the buffer's capacity.
  composition.writePosition = settings.bufferCapacity - 2;
  composition.current[Index(StructureKind::MQCFST)] = settings.bufferCapacity - 2 - Row(StructureKind::MQCFST).size;
  // "abc" needs three bytes where two remain, so the run ends with the buffer message.
  const RunResult r = testing::Observe([] { ProcessMQCFSTKeyword("STRING abc", kPutMode); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.output, std::string("\nBuffer Space has been exceeded. Increase MESSAGELENGTH") + testing::kFailure);
  // Two bytes still fit.
  EXPECT_FALSE(testing::Observe([] { ProcessMQCFSTKeyword("STRING ab", kPutMode); }).ended);
}

// A PCF message begins with MQCFH after the descriptor.
const std::string kPcf = "TESTSTART\nMQMD\nMQCFH\n";

TEST(RfhPcfKeywords, PcfScriptsComposeTheirStructures) {
  struct Case {
    const char* name;
    std::string script;
    std::string message;
  };
  // In the first case the MQCFIL after MQCFH and the 23-byte MQCFST is 16 + 3 × 4 = 28. With
  // STRUCLENGTH 24 only (24 − 16) / 4 = 2 of the three values remain in the message. The MQCFSL
  // section takes all four data bytes behind its 24 bytes, 28 in all, while its string length
  // stays the given 2.
  const Case cases[] = {
      // An MQCFST whose string STRING gave is complete: the MQCFIL's section
      // that follows sets the MQCFIL's lengths only.
      {"a list section after a STRING leaves the MQCFST alone",
       kPcf + "MQCFST\nSTRING abc\nMQCFIL\nVALUES\nSTARTDATA\n1 2 3\nENDDATA\n",
       Image().MQCFH().MQCFST(23, 3).S("abc").MQCFIL(28, 3).L(1).L(2).L(3)},
      {"an MQCFST by data section", kPcf + "MQCFST\nSTRING\nSTARTDATA\nQ1\nENDDATA\n",
       Image().MQCFH().MQCFST(22, 2).S("Q1")},
      {"MQCFIL STRUCLENGTH fixes the message length",
       kPcf + "MQCFIL\nSTRUCLENGTH 24\nVALUES\nSTARTDATA\n1 2 3\nENDDATA\n", Image().MQCFH().MQCFIL(24, 3).L(1).L(2)},
      {"MQCFSL by STRINGLENGTH", kPcf + "MQCFSL\nSTRINGLENGTH 2\nSTARTDATA\nabcd\nENDDATA\n",
       Image().MQCFH().L(6).L(28).L(0).L(0).L(1).L(2).S("abcd")},
  };
  for (const Case& c : cases) {
    // The whole composed message is compared with the expected image.
    const RunResult r = ReadOnly(c.script);
    EXPECT_FALSE(r.ended) << c.name << ": " << r.output;
    EXPECT_EQ(Hex(Message()), Hex(c.message)) << c.name;
  }
}

TEST(RfhPcfKeywords, AfterAPcfParameterOnlyPcfRecordsAndDataFollow) {
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {
      {"a header after MQCFIN", kPcf + "MQCFIN\nMQMDE\n"},
      {"the PCF header after MQCFIN", kPcf + "MQCFIN\nMQCFH\n"},
      {"a data section after MQCFIN", kPcf + "MQCFIN\nSTARTDATA\n"},
      {"a data section after MQCFIL without VALUES", kPcf + "MQCFIL\nSTARTDATA\n"},
  };
  // Each script must end the run with the out-of-order error; after MQCFIL, only VALUES makes
  // STARTDATA acceptable.
  for (const Case& c : cases) {
    const RunResult r = ReadOnly(c.script);
    EXPECT_TRUE(r.ended) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(r.output.ends_with(
        std::string("Input file in error -- Keyword (possibly STARTDATA) missing or out of order\n") +
        testing::kFailure))
        << c.name << ": " << r.output;
  }
}

// Scripts of this group start an MQRFH2 right after the descriptor.
const std::string kRfh2 = "TESTSTART\nMQMD\nMQRFH2\n";

TEST(RfhPcfKeywords, Rfh2ElementsFollowOneAnotherAndFurtherHeaders) {
  struct Case {
    const char* name;
    std::string script;
    std::string message;
  };
  // First case: "abcdef" is padded to 8 and behind its 4-byte length word makes 12. "xy" with the
  // given length 3 is padded to 4 and makes 8, so the header is 36 + 12 + 8 = 56. In the second
  // case each MQRFH2 holds one element of 8.
  const Case cases[] = {
      {"two elements, the second length given",
       kRfh2 + "NAMEVALUEDATA\nSTARTDATA\nabcdef\nENDDATA\nNAMEVALUELENGTH 3\nNAMEVALUEDATA\nSTARTDATA\nxy\nENDDATA\n",
       Image().MQRFH2(36 + 12 + 8).L(8).S("abcdef").Blanks(2).L(3).S("xy").Blanks(2)},
      // The length given twice for the first element of a second header
      // stays at that element.
      {"a second header after an element and application data",
       kRfh2 + "NAMEVALUEDATA\nSTARTDATA\nab\nENDDATA\nMQRFH2\nNAMEVALUELENGTH 1\nNAMEVALUELENGTH 7\n"
               "NAMEVALUEDATA\nSTARTDATA\ncd\nENDDATA\n",
       Image().MQRFH2(36 + 8).L(4).S("ab").Blanks(2).MQRFH2(36 + 8).L(7).S("cd").Blanks(2)},
      {"only a data section follows NAMEVALUEDATA", kRfh2 + "NAMEVALUEDATA\nFLAGS 1\n", ""},
  };
  for (const Case& c : cases) {
    const RunResult r = ReadOnly(c.script);
    // An empty expected message marks a script that must end the run.
    if (c.message.empty()) {
      EXPECT_TRUE(r.ended) << c.name;
      continue;
    }
    EXPECT_FALSE(r.ended) << c.name << ": " << r.output;
    EXPECT_EQ(Hex(Message()), Hex(c.message)) << c.name;
  }
}

TEST(RfhPcfKeywords, NameValueDataEchoesTheWordBehindTheLengthField) {
  // DEBUGLEVEL 1 in the OPTIONS block turns the echo on for the whole script.
  const RunResult r = ReadOnly("OPTIONS\nDEBUGLEVEL 1\n" + kRfh2 + "NAMEVALUEDATA\n");
  EXPECT_FALSE(r.ended) << r.output;
  char line[64];
  // The element's length word starts at 36, right behind the MQRFH2, so the echoed word is the one
  // at 40, printed in hexadecimal.
  std::snprintf(line, sizeof line, "MQRFH2 NameValueData: %x\n",
                static_cast<unsigned>(LoadLong(composition.messageBuffer.get() + sizeof(MQRFH2) + 4)));
  EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
  EXPECT_TRUE(dataSection.Pending(StructureKind::MQRFH2));
  // `rfh2Position` records where the pending element begins: directly behind the 36-byte
  // structure.
  EXPECT_EQ(composition.rfh2Position, sizeof(MQRFH2));
}

}  // namespace
}  // namespace vexa
