// The OPTIONS block: every option's effect and its echo at debug levels 0, 1
// and 2, the delimiter replacement rule, MESSAGELENGTH's new buffer, and the
// refused values.
#include "run/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/run_context.h"
#include "compose/arena.h"
#include "compose/decoder.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::FreshRun;
using testing::Observe;
using testing::ReadOnly;
using testing::RunResult;

using testing::kFailure;

// Copies the whole fixed-length field, trailing zero bytes included, so a comparison also sees the
// padding and not just the text up to the first terminator.
std::string Name(const char (&field)[kNameLength]) { return std::string(field, kNameLength); }
// Builds the expected field contents: `text` followed by '\0' up to kNameLength. For example,
// "QM1" gives three letters and kNameLength-3 zero bytes. Text longer than kNameLength would be
// cut by resize.
std::string ZeroPadded(std::string_view text) {
  std::string s(text);
  s.resize(kNameLength, '\0');
  return s;
}

// Applies the records as option records at `level` and answers what they printed.
std::string ApplyOptions(const std::vector<std::string>& records, int level, int runMode) {
  // The echo depends on run.debugLevel at the moment each record is processed, so the level is set
  // before any record; a DEBUGLEVEL record in the list changes it for the records after it.
  run.debugLevel = level;
  std::string out;
  // Output printed while `capture` exists is gathered into `out`, which is what the caller
  // compares against the expected echo.
  OutputCapture capture(out);
  // Every record must be accepted as an option keyword. A refused record is reported with its
  // text, and the loop goes on with the rest.
  for (const std::string& r : records) EXPECT_TRUE(ProcessOptionKeyword(r, runMode)) << r;
  return out;
}

// An unexpected end of the run fails the test instead of ending the process.
class OptionsTest : public ::testing::Test {
 protected:
  // SetUp installs the run-end hook and TearDown clears it with nullptr, so the hook holds only
  // while a test of this fixture runs.
  void SetUp() override { SetProcessEnd(testing::ThrowRunEnded); }
  void TearDown() override { SetProcessEnd(nullptr); }
};

// Each case gives records, a run mode, a check of the resulting state and the echo at levels 0 and
// 1. Level 2 always expects no output. The same check runs after every level, so an option's
// effect must not depend on the debug level.
TEST_F(OptionsTest, EveryOptionItsEffectAndItsEchoAtEachLevel) {
  struct Case {
    std::vector<std::string> records;
    int runMode;
    std::function<void(const std::string& name)> check;
    std::string echoLevel0;
    std::string echoLevel1;
  };
  // Exactly 48 characters, the longest name accepted here; one more is refused in
  // RefusedValuesEndTheRun.
  const std::string name48(48, 'q');
  const Case cases[] = {
      {{"DUPLICATE 5"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(run.duplicateCount, 5) << n; },
       "Test will be duplicated 5 times\n",
       "Test will be duplicated 5 times\nduplicate: 5\n"},
      {{"DUPLICATE 0"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(run.duplicateCount, 1) << n; },
       "Test will be duplicated 1 times\n",
       "Test will be duplicated 1 times\nduplicate: 1\n"},
      {{"DUPLICATE -5"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(run.duplicateCount, 1) << n; },
       "Test will be duplicated 1 times\n",
       "Test will be duplicated 1 times\nduplicate: 1\n"},
      {{"DUPLICATE"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(run.duplicateCount, 1) << n; },
       "Test will be duplicated 1 times\n",
       "Test will be duplicated 1 times\nduplicate: 1\n"},
      // The count is read from offset 10 as it stands: delimiters mean nothing here.
      {{"DELIMITER ++", "DUPLICATE ++33++"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(run.duplicateCount, 1) << n; },
       "Test will be duplicated 1 times\n",
       "sDelimiter: ++\nTest will be duplicated 1 times\nduplicate: 1\n"},
      {{"DUPLICATE12"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(run.duplicateCount, 2) << n; },
       "Test will be duplicated 2 times\n",
       "Test will be duplicated 2 times\nduplicate: 2\n"},
      {{"DELIMITER ++"}, kPutMode, [](auto& n) { EXPECT_STREQ(decode.sDelimiter, "++") << n; }, "", "sDelimiter: ++\n"},
      {{"DELIMITER ++", "DELIMITER *"},
       kPutMode,
       [](auto& n) { EXPECT_STREQ(decode.sDelimiter, "*+") << n; },
       "",
       "sDelimiter: ++\nsDelimiter: *+\n"},
      {{"DELIMITER"},
       kPutMode,
       [](auto& n) { EXPECT_STREQ(decode.sDelimiter, "\x01") << n; },
       "",
       "sDelimiter: \x01\n"},
      {{"DELIMITER \x01"
        "2B2B\x01"},
       kPutMode,
       [](auto& n) { EXPECT_STREQ(decode.sDelimiter, "++") << n; },
       "",
       "sDelimiter: ++\n"},
      {{"DELIMITER " + std::string(255, 'd')},
       kPutMode,
       [](auto& n) { EXPECT_EQ(std::string(decode.sDelimiter), std::string(255, 'd')) << n; },
       "",
       "sDelimiter: " + std::string(255, 'd') + "\n"},
      {{"TEXTDELIMITER '"},
       kPutMode,
       [](auto& n) {
         // Setting the text delimiter leaves the field delimiter at its fresh-run value.
         EXPECT_STREQ(decode.sTextDelimiter, "'") << n;
         EXPECT_STREQ(decode.sDelimiter, "\x01") << n;
       },
       "",
       "sTextDelimiter: '\n"},
      {{"FILEDELIMITER =="},
       kPutMode,
       [](auto& n) {
         // FILEDELIMITER changes only its own field; the text delimiter keeps its fresh-run value.
         EXPECT_STREQ(decode.sFileDelimiter, "==") << n;
         EXPECT_STREQ(decode.sTextDelimiter, "\x02") << n;
       },
       "",
       "sFileDelimiter: ==\n"},
      {{"WAITINTERVAL 500"}, kPutMode, [](auto& n) { EXPECT_EQ(settings.gmo.WaitInterval, 0) << n; }, "", ""},
      {{"WAITINTERVAL 500"},
       kGetMode,
       [](auto& n) { EXPECT_EQ(settings.gmo.WaitInterval, 500) << n; },
       "",
       "WaitInterval: 500\n"},
      {{"NONALIGNED"}, kPutMode, [](auto& n) { EXPECT_TRUE(settings.nonAlign) << n; }, "", ""},
      {{"MESSAGELENGTH"},
       kPutMode,
       [](auto& n) {
         // With no number given, MESSAGELENGTH changes neither fixedLength nor the buffer
         // capacity, although level 1 still echoes a length of 0.
         EXPECT_FALSE(composition.fixedLength) << n;
         EXPECT_EQ(settings.bufferCapacity, kDefaultBufferCapacity) << n;
       },
       "",
       "Message length: 0\n"},
      {{"COMMITMQ"}, kPutMode, [](auto& n) { EXPECT_TRUE(settings.commitMQ) << n; }, "", "Commit set using MQCMIT\n"},
      {{"ROLLBACKMQ"},
       kPutMode,
       [](auto& n) { EXPECT_TRUE(settings.rollbackMQ) << n; },
       "",
       "Rollback set using MQBACK\n"},
      {{"QMGRNAME QM1"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(Name(run.queueManagerName), ZeroPadded("QM1")) << n; },
       "",
       "Qmgrname: QM1\n"},
      {{"QMGRNAME " + name48},
       kPutMode,
       [&](auto& n) { EXPECT_EQ(Name(run.queueManagerName), name48) << n; },
       "",
       "Qmgrname: " + name48 + "\n"},
      {{"QNAME=Q1"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(Name(run.queueName), ZeroPadded("Q1")) << n; },
       "",
       "Qname: Q1\n"},
      {{"QNAME=LONG.QUEUE.NAME", "QNAME= Q.A"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(Name(run.queueName), ZeroPadded("Q.A")) << n; },
       "",
       "Qname: LONG.QUEUE.NAME\nQname: Q.A\n"},
      {{"OPENOPTIONS"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(settings.Openoptions, 2064) << n; },
       "",
       "Openoptions: 2064\n"},
      {{"OPENOPTIONS"},
       kGetMode,
       [](auto& n) { EXPECT_EQ(settings.Openoptions, 8193) << n; },
       "",
       "Openoptions: 8193\n"},
      {{"OPENOPTIONS 16"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(settings.Openoptions, 16) << n; },
       "",
       "Openoptions: 16\n"},
      {{"OPENOPTIONS abc"}, kPutMode, [](auto& n) { EXPECT_EQ(settings.Openoptions, 0) << n; }, "", "Openoptions: 0\n"},
      {{"MQGMOOPTIONS 1"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(settings.gmo.Options, 1) << n; },
       "",
       "Get message options: 1\n"},
      {{"MQGMOOPTIONS"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(settings.gmo.Options, 16385) << n; },
       "",
       "Get message options: 16385\n"},
      {{"MQPMOOPTIONS 2048"},
       kPutMode,
       [](auto& n) { EXPECT_EQ(settings.pmo.Options, 2048) << n; },
       "",
       "Put message options: 2048\n"},
  };
  for (const Case& c : cases) {
    // The label is the last record plus a mode suffix, so cases that share a record, such as
    // WAITINTERVAL 500 and OPENOPTIONS, are told apart in failure messages.
    const std::string name = c.records.back() + (c.runMode == kGetMode ? " (get mode)" : "");
    // Indexed by debug level: 0, 1, then 2, where nothing is printed for any case.
    const std::string expected[] = {c.echoLevel0, c.echoLevel1, ""};
    for (int level : {0, 1, 2}) {
      // State is reset before every level, so one level's effect cannot leak into the next level
      // or the next case.
      FreshRun(c.runMode);
      EXPECT_EQ(ApplyOptions(c.records, level, c.runMode), expected[level]) << name << " at level " << level;
      c.check(name);
    }
  }
}

// Each case applies one DEBUGLEVEL record starting from `before`. The echo appears exactly when
// the new level is 1, whatever the old one: 0→1, 2→1 and 1→1 echo, while 1→2, 1→0 (no value) and
// 0→-3 print nothing. A missing value gives 0, and a negative one is kept as it is.
TEST_F(OptionsTest, DebugLevel) {
  struct Case {
    int before;
    std::string record;
    int after;
    std::string echo;
  };
  const Case cases[] = {
      {0, "DEBUGLEVEL 1", 1, "Debuglvl: 1\n"},
      {2, "DEBUGLEVEL 1", 1, "Debuglvl: 1\n"},
      {1, "DEBUGLEVEL 1", 1, "Debuglvl: 1\n"},
      {1, "DEBUGLEVEL 2", 2, ""},
      {1, "DEBUGLEVEL", 0, ""},
      {0, "DEBUGLEVEL -3", -3, ""},
      {0, "DEBUGLEVEL\t\t1", 1, "Debuglvl: 1\n"},
  };
  for (const Case& c : cases) {
    FreshRun();
    EXPECT_EQ(ApplyOptions({c.record}, c.before, kPutMode), c.echo) << c.record << " from " << c.before;
    // The level after the record is checked separately from the echo, since cases with no echo
    // still change it.
    EXPECT_EQ(run.debugLevel, c.after) << c.record;
  }
}

TEST_F(OptionsTest, MessageLengthReplacesTheMessageBuffer) {
  FreshRun();
  // A non-zero write position makes it visible that the new buffer resets it to 0.
  composition.writePosition = 40;
  EXPECT_EQ(ApplyOptions({"MESSAGELENGTH 500"}, 1, kPutMode), "Message length: 500\n");
  EXPECT_TRUE(composition.fixedLength);
  EXPECT_EQ(composition.messageLength, 500);
  EXPECT_EQ(settings.bufferCapacity, 500);
  EXPECT_EQ(composition.writePosition, 0);
  // The replacement buffer is exactly 500 bytes, all zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(composition.messageBuffer.get()), 500), std::string(500, '\0'));

  // Structures now fit only in those 500 bytes.
  StartStructure(StructureKind::MQCIH, kPutMode);
  // The test relies on two MQCIH structures fitting in 500 bytes and a third not fitting; the
  // third must end the run with status 1 instead of growing the buffer.
  StartStructure(StructureKind::MQCIH, kPutMode);
  // Observe runs the call and reports whether the run ended, with its status and printed output.
  const RunResult r = Observe([] { StartStructure(StructureKind::MQCIH, kPutMode); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
}

TEST_F(OptionsTest, RefusedValuesEndTheRun) {
  struct Case {
    std::string record;
    std::string message;
  };
  // One character past the 48-character limit on names.
  const std::string long49(49, 'n');
  const Case cases[] = {
      {"DELIMITER " + std::string(256, 'd'), "\nThe sDelimiter value is longer than 255 bytes\n"},
      {"FILEDELIMITER " + std::string(600, 'f'), "\nThe sFileDelimiter value is longer than 255 bytes\n"},
      {"TEXTDELIMITER \x01"
       "0041\x01",
       "\nThe sTextDelimiter value may not begin with a zero byte\n"},
      {"MESSAGELENGTH 0", "\nThe message length, 0, must be from 1 to 104857600\n"},
      {"MESSAGELENGTH -1", "\nThe message length, -1, must be from 1 to 104857600\n"},
      {"MESSAGELENGTH abc", "\nThe message length, 0, must be from 1 to 104857600\n"},
      {"MESSAGELENGTH 104857601", "\nThe message length, 104857601, must be from 1 to 104857600\n"},
      {"QMGRNAME " + long49, "\nThe queue manager name, " + long49 + ", is longer than 48 characters\n"},
      {"QNAME=" + long49, "\nThe queue name, " + long49 + ", is longer than 48 characters\n"},
      {"DEBUGLEVEL \x01"
       "4G\x01",
       "Input file in error on hexadecimal conversion"},
  };
  for (const Case& c : cases) {
    // At level 2 the explanatory message is suppressed, but kFailure is still printed and the run
    // still ends with status 1.
    for (int level : {0, 2}) {
      FreshRun();
      // Snapshot taken so the test can show that a refused record leaves the delimiter untouched.
      const std::string delimiterBefore = decode.sDelimiter;
      run.debugLevel = level;
      const RunResult r = Observe([&] { ProcessOptionKeyword(c.record, kPutMode); });
      EXPECT_TRUE(r.ended) << c.record;
      EXPECT_EQ(r.status, 1) << c.record;
      EXPECT_EQ(r.output, (level < 2 ? c.message : "") + kFailure) << c.record << " at level " << level;
      EXPECT_EQ(decode.sDelimiter, delimiterBefore) << c.record;
      // A refused record must leave the buffer capacity and the queue manager name at their
      // fresh-run values, whichever option was refused.
      EXPECT_EQ(settings.bufferCapacity, kDefaultBufferCapacity) << c.record;
      EXPECT_EQ(Name(run.queueManagerName), ZeroPadded("")) << c.record;
    }
  }
}

// Keyword matching is exact. Lowercase "duplicate", QNAME without '=', a leading blank, an empty
// record, OPTIONS itself and other block names are all refused, print nothing even at level 1, and
// change no state.
TEST_F(OptionsTest, OtherRecordsAreNotOptions) {
  FreshRun();
  run.debugLevel = 1;
  std::string out;
  {
    // The capture is scoped so it ends before `out` is checked.
    OutputCapture capture(out);
    for (std::string_view r : {"TESTSTART", "duplicate 5", "QNAME Q1", "OPTIONS", "", " DUPLICATE 5", "MQMD"}) {
      EXPECT_FALSE(ProcessOptionKeyword(r, kPutMode)) << '"' << r << '"';
    }
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(run.duplicateCount, 1);
  EXPECT_EQ(Name(run.queueName), ZeroPadded(""));
}

// The delimiters set in the OPTIONS block stay in force after TESTSTART. The FORMAT value between
// ++ marks decodes into the 8-byte field, and the ' quotes keep the blank inside "A B".
TEST_F(OptionsTest, DelimitersSetInTheBlockDecodeLaterValues) {
  const RunResult r = ReadOnly(
      "OPTIONS\n"
      "DELIMITER ++\n"
      "TEXTDELIMITER '\n"
      "MQPMOOPTIONS 2048\n"
      "TESTSTART\n"
      "MQMD\n"
      "FORMAT ++4D51485749482020++\n"
      "REPLYTOQ 'A B'\n");
  EXPECT_FALSE(r.ended) << r.output;
  EXPECT_EQ(std::string(run.putDescriptor.Format, 8), "MQHWIH  ");
  // Only 4 bytes are compared: the quoted text with its inner blank, followed by the blank padding
  // of the field.
  EXPECT_EQ(std::string(run.putDescriptor.ReplyToQ, 4), "A B ");
  EXPECT_EQ(settings.pmo.Options, 2048);
}

}  // namespace
}  // namespace vexa
