// Get-and-compare runs through the real executables against the embedded
// queue manager: vexaput puts a message, vexaget gets it and compares it with
// the message its own script describes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_util.h"
#include "queue_environment.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::BinaryPath;
using testing::ProcessResult;
using testing::TakeMessages;

// Banners vexaget prints after the comparison at level 1. The level tests show level 0 and level 2
// leave out kDifferent and kNoMessage, so only DEBUGLEVEL 1 runs match against them.
const std::string kPassed = "\n      TEST PASSED     \nThe got message was identical to the dat file used\n";
const std::string kDifferent = "\n !!!!!TEST FAILED!!!!!\nThe got message was different to the dat file used\n";
const std::string kNoMessage = "\n !!!!!TEST FAILED!!!!!\nThere is no message to get\n";
const std::string kCompareSuccess = testing::kCompareSuccess;
const std::string kCompareFailure = testing::kCompareFailure;
// Every run that opened the queue prints this close line before MQDISC. Expectations end their
// slices with it, so no stray line can sit between the last comparison line and the close.
const std::string kClosed = "\nMQCLOSE reason code: 0\n";

// A one-test script: OPTIONS records, the MQMD block's field records, and a
// data section when `data` is given.
std::string Script(const std::string& options, const std::string& mqmd, const std::string& data = "") {
  // The mqmd text comes right after the MQMD record, so it can also carry later block records,
  // such as a second MQMD. An empty data adds no STARTDATA section, so this helper cannot write an
  // empty body. For example, Script("DEBUGLEVEL 1\n", "PRIORITY 3\n") gives "OPTIONS\nDEBUGLEVEL
  // 1\nTESTSTART\nMQMD\nPRIORITY 3\nTESTEND\n".
  std::string script = "OPTIONS\n" + options + "TESTSTART\nMQMD\n" + mqmd;
  if (!data.empty()) script += "STARTDATA\n" + data + "\nENDDATA\n";
  return script + "TESTEND\n";
}

// Writes the script into this test process's own folder.
std::string WriteScript(const std::string& script) {
  // The counter numbers every script the test process writes (script1.txt, script2.txt, ...), so
  // no call reuses a file name. VEXAMQ_HOME must be set, because getenv's result goes straight
  // into a std::string.
  static int count = 0;
  const std::string path = std::string(std::getenv("VEXAMQ_HOME")) + "/script" + std::to_string(++count) + ".txt";
  // The temporary stream flushes and closes at the end of this statement, before the path reaches
  // any program.
  std::ofstream(path, std::ios::binary) << script;
  return path;
}

// The programs take their arguments in this order: queue, queue manager, script path.
std::vector<std::string> Arguments(const std::string& path) {
  return {testing::kTestQueue, testing::kTestQueueManager, path};
}

ProcessResult Run(const char* program, const std::string& script) {
  // Each call writes a new file, even for identical text. Tests that must feed both programs the
  // very same file call WriteScript once themselves and run the programs directly.
  return testing::RunProgram(BinaryPath(program), Arguments(WriteScript(script)));
}

// Puts the message of a quiet script; the put must succeed.
void Put(const std::string& options, const std::string& mqmd, const std::string& data = "") {
  // Level 2 keeps the put's output short. A failing ASSERT here only returns from Put, so the
  // calling test goes on and reports its own checks as well.
  const ProcessResult put = Run("vexaput", Script("DEBUGLEVEL 2\n" + options, mqmd, data));
  ASSERT_EQ(put.status, 0) << put.output;
}

// Unlike Put, this adds no level, so each caller's options choose the output it checks.
ProcessResult Get(const std::string& options, const std::string& mqmd, const std::string& data = "") {
  return Run("vexaget", Script(options, mqmd, data));
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Searching again from at + 1 also counts overlapping matches. An empty part would match at
  // every position, so callers pass non-empty text.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string Repeat(const std::string& part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

class GetCompare : public ::testing::Test {
 protected:
  void SetUp() override { TakeMessages(); }  // every test starts with an empty queue
};

TEST_F(GetCompare, TheSameScriptPutAndGotPasses) {
  // One file drives both programs, so the get composes exactly the message the put sent, and every
  // named field and the body must match.
  const std::string script =
      Script("DEBUGLEVEL 1\n", "FORMAT MQSTR\nPRIORITY 3\nCORRELID ABC\nREPLYTOQ RQ\n", "HELLO WORLD!");
  const std::string path = WriteScript(script);
  ASSERT_EQ(testing::RunProgram(BinaryPath("vexaput"), Arguments(path)).status, 0);
  const ProcessResult got = testing::RunProgram(BinaryPath("vexaget"), Arguments(path));
  EXPECT_EQ(got.status, 0) << got.output;
  // ReplyToQ is a 48-byte blank-padded field: "RQ" plus 46 blanks. It is shown once as text and
  // once as hex, two digits per byte.
  const std::string replyToQ = "RQ" + std::string(46, ' ');
  const std::string replyToQHex = "5251" + Repeat("20", 46);
  const std::string same = "\nMQMD Header contents are the same\n";
  // The whole level-1 transcript, from the open to the disconnect, is matched as one slice, so any
  // reordered or extra line fails. Each named field gets a "same" header followed by its File and
  // Queue lines.
  EXPECT_NE(got.output.find("\nMQOPEN: Q1\nMQOPEN reason code: 0\nMessage data:\t\nMQGET  reason code: 0\n"
                            "\n\nComparing expected with got MQMD fields...\n" +
                            same + "Format File  : MQSTR   \nFormat Queue : MQSTR   \n" + same +
                            "Priority File  : 3\nPriority Queue : 3\n" + same +
                            "CorrelId File  : ABC\nCorrelId Queue : ABC\n" + same + "ReplyToQ File  : " + replyToQ +
                            "\nReplyToQ Queue : " + replyToQ + "\nReplyToQ File  : " + replyToQHex +
                            "\nReplyToQ Queue : " + replyToQHex +
                            "\n"
                            "\nComparing message body content...\n\n"
                            "Expected Message = HELLO WORLD!\n\nGot Message      = HELLO WORLD!\n"
                            "Message contents are identical\n\n" +
                            kClosed + "\nMQDISC reason code: 0\n" + kPassed + kCompareSuccess),
            std::string::npos)
      << got.output;
  EXPECT_TRUE(TakeMessages().empty());  // the get took the message
}

TEST_F(GetCompare, EachDifferingFieldIsShownWithItsFileAndQueueValues) {
  // Each case puts one message whose descriptor differs from the expectation in exactly one named
  // field.
  struct Case {
    const char* name;
    std::string put;    // MQMD records of the put
    std::string get;    // MQMD records of the expectation
    std::string lines;  // after "MQMD Header contents are different"
  };
  // The width decides the display: a 4-byte number shows only text lines, and a character field
  // adds a hex line for every byte. The file pads ApplOriginData and CorrelId with zero bytes (AB
  // becomes 41420000) and Format with blanks. The queue's ApplOriginData comes back as four
  // blanks, and MsgType, which the put does not name, shows the 8 the put left.
  const Case cases[] = {
      {"a number", "PRIORITY 7\n", "PRIORITY 3\n", "Priority File  : 3\nPriority Queue : 7\n"},
      {"another number", "", "MSGTYPE 2\n", "MsgType File  : 2\nMsgType Queue : 8\n"},
      {"a 4-byte field", "", "APPLORIGINDATA AB\n",
       "ApplOriginData File  : AB\nApplOriginData Queue :     \nApplOriginData File  : 41420000\n"
       "ApplOriginData Queue : 20202020\n"},
      {"an 8-byte field", "FORMAT MQSTR\n", "FORMAT MQHRF2\n",
       "Format File  : MQHRF2  \nFormat Queue : MQSTR   \n"
       "Format File  : 4d51485246322020\nFormat Queue : 4d51535452202020\n"},
      {"a 24-byte field", "CORRELID ABC\n", "CORRELID ABD\n",
       "CorrelId File  : ABD\nCorrelId Queue : ABC\nCorrelId File  : 414244" + Repeat("00", 21) +
           "\nCorrelId Queue : 414243" + Repeat("00", 21) + "\n"},
      {"a 48-byte field", "REPLYTOQ RQ1\n", "REPLYTOQ RQ2\n",
       "ReplyToQ File  : RQ2" + std::string(45, ' ') + "\nReplyToQ Queue : RQ1" + std::string(45, ' ') +
           "\nReplyToQ File  : 525132" + Repeat("20", 45) + "\nReplyToQ Queue : 525131" + Repeat("20", 45) + "\n"},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole loop, so each case empties the queue itself before its put.
    TakeMessages();
    Put("", c.put);
    const ProcessResult got = Get("DEBUGLEVEL 1\n", c.get);
    // Status 1 marks a get that completed but whose comparison found a difference.
    EXPECT_EQ(got.status, 1) << c.name;
    EXPECT_NE(got.output.find("\nMQMD Header contents are different\n" + c.lines + kClosed), std::string::npos)
        << c.name << got.output;
    // The expectation names one field, so exactly one header line appears, and it is the
    // "different" one.
    EXPECT_EQ(Count(got.output, "\nMQMD Header contents are"), 1u) << c.name;
    // The failure banner and kCompareFailure must be the very end of the output.
    EXPECT_TRUE(got.output.ends_with(kDifferent + kCompareFailure)) << c.name << got.output;
  }
}

TEST_F(GetCompare, FieldsTheScriptDoesNotNamePassUnnoticed) {
  // The put sets five fields but the expectation names two. The other three are neither compared
  // nor shown.
  Put("", "FORMAT MQSTR\nPRIORITY 7\nPERSISTENCE 1\nCORRELID ABC\nEXPIRY 5000\n");
  const ProcessResult got = Get("DEBUGLEVEL 1\n", "FORMAT MQSTR\nPRIORITY 7\n");
  EXPECT_EQ(got.status, 0) << got.output;
  // The slice runs straight from the Priority lines to the close, so no lines for Persistence,
  // CorrelId or Expiry can sit between them.
  EXPECT_NE(got.output.find("\n\nComparing expected with got MQMD fields...\n"
                            "\nMQMD Header contents are the same\nFormat File  : MQSTR   \nFormat Queue : MQSTR   \n"
                            "\nMQMD Header contents are the same\nPriority File  : 7\nPriority Queue : 7\n" +
                            kClosed),
            std::string::npos)
      << got.output;
}

TEST_F(GetCompare, ADescriptorLaidInTheBodyIsComparedWithTheBody) {
  // The first MQMD block is the message's descriptor; a later MQMD lies in
  // the body, and its fields are compared as body bytes, not with the got
  // descriptor.
  const std::string script = Script("DEBUGLEVEL 1\n", "PRIORITY 5\nMQMD\nPRIORITY 1\n", "after");
  // As in the first test, the same file feeds both programs, so the second MQMD's bytes and
  // "after" make the same body on both sides.
  const std::string path = WriteScript(script);
  ASSERT_EQ(testing::RunProgram(BinaryPath("vexaput"), Arguments(path)).status, 0);
  const ProcessResult got = testing::RunProgram(BinaryPath("vexaget"), Arguments(path));
  EXPECT_EQ(got.status, 0) << got.output;
  // The field lines carry the first block's 5, not the 1 of the descriptor laid in the body.
  EXPECT_NE(got.output.find("Priority File  : 5\nPriority Queue : 5\n"), std::string::npos) << got.output;
  EXPECT_NE(got.output.find("Message contents are identical\n"), std::string::npos) << got.output;
}

TEST_F(GetCompare, ABlankFormatPassesAnXmlScriptFormatAndNothingElse) {
  struct Case {
    const char* name;
    std::string put;
    std::string get;
    int status;
    std::string lines;  // the Format lines; none when passed over
  };
  // In the blank cases the put names no FORMAT, so the queue's Format holds blanks. xml, in lower
  // or upper case, passes against that blank. XML against a named MQSTR differs, and so does json
  // against blank.
  const Case cases[] = {
      {"xml against blank", "", "FORMAT xml\n", 0, ""},
      {"XML against blank", "", "FORMAT XML\n", 0, ""},
      {"XML against MQSTR", "FORMAT MQSTR\n", "FORMAT XML\n", 1, "Format File  : XML     \nFormat Queue : MQSTR   \n"},
      {"json against blank", "", "FORMAT json\n", 1, "Format File  : json    \nFormat Queue :         \n"},
  };
  for (const Case& c : cases) {
    // No TakeMessages runs between cases, so each case relies on the previous get having taken its
    // message.
    Put("", c.put);
    const ProcessResult got = Get("DEBUGLEVEL 1\n", c.get);
    EXPECT_EQ(got.status, c.status) << c.name << got.output;
    if (c.lines.empty()) {
      // When a Format is passed over it prints no lines at all: the comparison header is followed
      // directly by the close.
      EXPECT_NE(got.output.find("\n\nComparing expected with got MQMD fields...\n" + kClosed), std::string::npos)
          << c.name << got.output;
    } else {
      EXPECT_NE(got.output.find("\nMQMD Header contents are different\n" + c.lines), std::string::npos)
          << c.name << got.output;
    }
  }
}

TEST_F(GetCompare, BodiesThatDifferAreShownAndFail) {
  struct Case {
    const char* name;
    std::string put;    // the got body, as a data record
    std::string lines;  // from the got message to the close
  };
  // Puts use DELIMITER ++, so "++09++" lays the single byte 09. The expectation is always the 12
  // bytes of HELLO WORLD!. Only the third case has equal lengths, and only there is the first
  // differing byte reported: offset 5, counting from 0, is the blank after HELLO. Non-printing
  // bytes show as "." on the Got Message line.
  const Case cases[] = {
      {"shorter, the same start", "HELLO WORL",
       "Got Message      = HELLO WORL\nMessage contents are different\n\n" + kClosed},
      {"longer, the same start: truncated, got again, different", "HELLO WORLD!!!",
       "Got Message      = HELLO WORLD!!!\nMessage contents are different\n\n" + kClosed},
      {"different at a byte", "HELLO++09++WORLD!",
       "Got Message      = HELLO.WORLD!\nMessage contents are different\n\n"
       "Messages differ at byte 5\nExpected is  ; hex -- 20\nGot      is \t; hex -- 09\n" +
           kClosed},
  };
  for (const Case& c : cases) {
    Put("DELIMITER ++\n", "", c.put);
    // The expectation names no descriptor fields, so only the body is compared.
    const ProcessResult got = Get("DEBUGLEVEL 1\n", "", "HELLO WORLD!");
    EXPECT_EQ(got.status, 1) << c.name;
    EXPECT_NE(got.output.find("\nComparing message body content...\n\nExpected Message = HELLO WORLD!\n\n" + c.lines),
              std::string::npos)
        << c.name << got.output;
    EXPECT_TRUE(got.output.ends_with(kDifferent + kCompareFailure)) << c.name << got.output;
  }
  // The longer message was first got into the composed message's 12 bytes.
  Put("", "", "HELLO WORLD!!!");
  // Level 0 still prints the gets and their warnings. The test can therefore see both MQGET calls:
  // 2080 with lengths 14 and 12, then 0 for the repeated get.
  const ProcessResult got = Get("DEBUGLEVEL 0\n", "", "HELLO WORLD!");
  EXPECT_NE(got.output.find("Message data:\t\nMQGET  reason code: 2080\nMQGET caused a warning, reason: 2080\n"
                            "Queue Message Length: 14\nFile Message Length: 12\n"
                            "Message Truncation Problem - 2080, \tContinuing...\n"
                            "\nMQGET  reason code: 0\n" +
                            kClosed),
            std::string::npos)
      << got.output;
}

TEST_F(GetCompare, TheGetConvertsToTheCharacterSetTheScriptNames) {
  // "café" put in ISO 8859-1 (819); the expectation names UTF-8 (1208), so
  // the get asks for 1208 and the queue manager's conversion decides.
  struct Case {
    const char* name;
    std::string put;       // MQMD records of the put
    std::string get;       // MQMD records of the expectation
    std::string expected;  // the expectation's body, as a data record
    int status;
    std::string lines;  // from the get to the close
  };
  // Comparison lines follow a fixed order, not the script's: case one names FORMAT first, yet
  // CodedCharSetId is shown first. In case one, the converted body equals the expectation's "caf"
  // plus C3A9, five bytes, so it fits; each non-ASCII byte shows as ".". In case two, the 4-byte
  // expectation is too small for that conversion, which gives 2120 and status 4, and the output
  // runs from the warning straight to the close. In case three there is no format, so the get
  // warns 2110 and takes the bytes as put. The bodies match, but CodedCharSetId 819 differs from
  // 1208, so the status is 1.
  const Case cases[] = {
      {"text converted to the named character set", "FORMAT MQSTR\nCODEDCHARSETID 819\n",
       "FORMAT MQSTR\nCODEDCHARSETID 1208\n", "caf++C3A9++", 0,
       "\nMQGET  reason code: 0\n\n\nComparing expected with got MQMD fields...\n"
       "\nMQMD Header contents are the same\nCodedCharSetId File  : 1208\nCodedCharSetId Queue : 1208\n"
       "\nMQMD Header contents are the same\nFormat File  : MQSTR   \nFormat Queue : MQSTR   \n"
       "\nComparing message body content...\n\nExpected Message = caf..\n\nGot Message      = caf..\n"
       "Message contents are identical\n\n" +
           kClosed},
      {"converted text longer than the expectation is taken unconverted and not compared",
       "FORMAT MQSTR\nCODEDCHARSETID 819\n", "FORMAT MQSTR\nCODEDCHARSETID 1208\n", "caf++E9++", 4,
       "\nMQGET  reason code: 2120\nMQGET caused a warning, reason: 2120\n" + kClosed},
      {"a message without a format is got as put, with a format error", "CODEDCHARSETID 819\n", "CODEDCHARSETID 1208\n",
       "caf++E9++", 1,
       "\nMQGET  reason code: 2110\nMQGET caused a warning, reason: 2110\nFormat Error - 2110, Continuing..."
       "\n\nComparing expected with got MQMD fields...\n"
       "\nMQMD Header contents are different\nCodedCharSetId File  : 1208\nCodedCharSetId Queue : 819\n"
       "\nComparing message body content...\n\nExpected Message = caf.\n\nGot Message      = caf.\n"
       "Message contents are identical\n\n" +
           kClosed},
  };
  for (const Case& c : cases) {
    // Every put is the same four bytes in 819 ("caf" and E9); only the descriptor records change.
    Put("DELIMITER ++\n", c.put, "caf++E9++");
    // The get needs the DELIMITER too, so that the ++ bytes in the expectation's body are decoded.
    const ProcessResult got = Get("DEBUGLEVEL 1\nDELIMITER ++\n", c.get, c.expected);
    EXPECT_EQ(got.status, c.status) << c.name << got.output;
    EXPECT_NE(got.output.find("Message data:\t" + c.lines), std::string::npos) << c.name << got.output;
  }
  // Even the runs ending with status 1 and 4 took their messages.
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(GetCompare, ATruncationTheRepeatedGetResolvesIsNoFailure) {
  // A script without data composes an empty message: its get truncates any
  // message with a body, and the repeated get takes it whole.
  Put("", "FORMAT MQSTR\n", "a body the script does not describe");
  // The expectation has no data section, so FORMAT is compared and the body is not. The queue
  // length of 35 is the length of the put's text.
  const ProcessResult got = Get("DEBUGLEVEL 1\n", "FORMAT MQSTR\n");
  EXPECT_EQ(got.status, 0) << got.output;
  EXPECT_NE(got.output.find("\nMQGET  reason code: 2080\nMQGET caused a warning, reason: 2080\n"
                            "Queue Message Length: 35\nFile Message Length: 0\n"
                            "Message Truncation Problem - 2080, \tContinuing...\n\nMQGET  reason code: 0\n"),
            std::string::npos)
      << got.output;
  // The 2080 warning, resolved by the repeated get, still leaves the verdict a pass.
  EXPECT_TRUE(got.output.ends_with(kPassed + kCompareSuccess)) << got.output;
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(GetCompare, AnEmptyQueueEndsWithStatusTwoAndSaysWhy) {
  // Nothing was put and SetUp emptied the queue, so the get ends with 2033.
  const std::string failed =
      "\nMQGET  reason code: 2033\nMQGET failed, reason: 2033\nThe queue is empty, no message got.\n" + kClosed +
      "\nMQDISC reason code: 0\n";
  const std::string reason = "\nReason code 2033: exit status 2\n" + kCompareFailure;
  // All three levels end with status 2; they differ only in output. Level 1 adds the kNoMessage
  // banner, level 0 leaves it out, and level 2 prints only the end of the script's name and then
  // the reason line.
  const std::pair<const char*, std::string> levels[] = {
      {"DEBUGLEVEL 1\n", failed + kNoMessage + reason},
      {"DEBUGLEVEL 0\n", failed + reason},
      {"DEBUGLEVEL 2\n", ".txt\n" + reason},  // the script's name, then the verdict
  };
  for (const auto& [level, tail] : levels) {
    const ProcessResult got = Get(level, "FORMAT MQSTR\n", "HELLO");
    EXPECT_EQ(got.status, 2) << level;
    EXPECT_TRUE(got.output.ends_with(tail)) << level << got.output;
  }
}

TEST_F(GetCompare, OtherLevelsGiveTheSameOutcomeWithoutTheComparisonLines) {
  // At level 0 a differing run shows MQBACK between the close and the disconnect. At level 2 only
  // the script's name and kCompareFailure appear.
  const std::pair<const char*, std::string> levels[] = {
      {"DEBUGLEVEL 0\n", kClosed + "\nMQBACK return code: 0\n\nMQDISC reason code: 0\n" + kCompareFailure},
      {"DEBUGLEVEL 2\n", ".txt\n" + kCompareFailure},  // the script's name, then the verdict
  };
  for (const auto& [level, tail] : levels) {
    Put("", "PRIORITY 7\n", "HELLO");
    // Priority 3 is expected but the put sent 7, so this get must report a difference.
    const ProcessResult different = Get(level, "PRIORITY 3\n", "HELLO");
    EXPECT_EQ(different.status, 1) << level;
    EXPECT_TRUE(different.output.ends_with(tail)) << level << different.output;
    // A fresh put for the matching expectation, which must pass at the same level.
    Put("", "PRIORITY 7\n", "HELLO");
    EXPECT_EQ(Get(level, "PRIORITY 7\n", "HELLO").status, 0) << level;
  }
}

TEST_F(GetCompare, DuplicateGetsThatManyMessagesAndComparesTheLast) {
  struct Case {
    const char* expected;  // the body the expectation describes
    int status;
    std::size_t gets;  // "three" does not fit the buffer of "one" and is got twice
  };
  // With "three" expected, the 5-byte buffer holds every message, so there are three MQGET lines.
  // With "one", the buffer is 3 bytes: "one" and "two" fit, but "three" is truncated and got
  // again, making four lines. Its body then differs from "one", so the status is 1.
  for (const Case& c : {Case{"three", 0, 3}, Case{"one", 1, 4}}) {
    for (const char* body : {"one", "two", "three"}) Put("", "", body);
    // DUPLICATE 3 makes one run take three messages and compare only the last, so "Got Message"
    // appears once.
    const ProcessResult got = Get("DEBUGLEVEL 1\nDUPLICATE 3\n", "", c.expected);
    EXPECT_EQ(got.status, c.status) << c.expected << got.output;
    EXPECT_EQ(Count(got.output, "\nMQGET  reason code: "), c.gets) << c.expected;
    EXPECT_EQ(Count(got.output, "Got Message      = "), 1u) << c.expected;
    EXPECT_NE(got.output.find("Got Message      = three\n"), std::string::npos) << c.expected << got.output;
    // The single run took all three messages.
    EXPECT_TRUE(TakeMessages().empty()) << c.expected;
  }
}

TEST_F(GetCompare, WaitIntervalWaitsForAMessagePutMeanwhile) {
  // The get waits up to 20 seconds, so the test is bounded by it too.
  testing::RunningProgram getter = testing::StartProgram(
      BinaryPath("vexaget"), Arguments(WriteScript(Script("WAITINTERVAL 20000\n", "FORMAT MQSTR\n", "late"))));
  // The test stops here unless StartProgram returned a positive pid.
  ASSERT_GT(getter.pid, 0);
  // Without the wait the get would find the queue empty and end at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Half a second later the getter must still be running, which shows WAITINTERVAL is holding the
  // get open.
  EXPECT_FALSE(testing::HasEnded(getter));
  // This message matches the waiting script's FORMAT and body, so the woken get passes.
  Put("", "FORMAT MQSTR\n", "late");
  // FinishProgram waits for the started getter to end and returns its status and output.
  const ProcessResult got = testing::FinishProgram(getter);
  EXPECT_EQ(got.status, 0) << got.output;
  EXPECT_TRUE(got.output.ends_with(kCompareSuccess)) << got.output;
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(GetCompare, TheExamplePairPassesAndAChangedMessageFails) {
  // The example scripts are read from examples/ under VEXA_SOURCE_DIR; this test does not write
  // them.
  const std::string folder = std::string(VEXA_SOURCE_DIR) + "/examples/";
  const auto run = [&](const char* program, const char* script) {
    return testing::RunProgram(BinaryPath(program), Arguments(folder + script));
  };
  // The first get takes the message from order_put.txt, and its expectation must match it exactly.
  ASSERT_EQ(run("vexaput", "order_put.txt").status, 0);
  const ProcessResult got = run("vexaget", "order_expect.txt");
  EXPECT_EQ(got.status, 0) << got.output;
  EXPECT_TRUE(got.output.ends_with(kPassed + kCompareSuccess)) << got.output;
  // Another message in its place: the expectation notices.
  Put("", "FORMAT MQSTR\n", "something else");
  // The queue now holds only "something else" in MQSTR, so the same expectation must report a
  // difference.
  EXPECT_EQ(run("vexaget", "order_expect.txt").status, 1);
}

}  // namespace
}  // namespace vexa
