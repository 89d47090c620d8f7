// Whole messages with rules-and-formatting headers and PCF structures: the
// vexaput executable composes and puts them, and the bytes are read back off
// the queue through the administration command.
#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "byte_image.h"
#include "process_util.h"
#include "queue_environment.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::Hex;
using testing::kFailure;
using testing::kSuccess;
using testing::TakeMessages;

constexpr std::chrono::seconds kRunLimit{60};

// Builds the expected message bytes by chaining calls. Each helper returns the same image, so
// structures can follow one another and the result can be compared with what came off the queue.
class Image : public testing::ByteImageBase<Image> {
 public:
  // Expected MQRFH with a 32-byte fixed part that ends in an 8-byte blank format. strucLength is
  // written as given, so it need not match the bytes that follow; with STRUCLENGTH 33 the header
  // says 33, yet the body is 32 + 5 + 3 = 40 bytes.
  Image& MQRFH(std::int32_t strucLength) { return S("RFH ").L(1).L(strucLength).L(546).L(0).Blanks(8).L(0); }
  // Expected MQRFH2 fixed part of 36 bytes, with the format blank-padded to 8 and the name/value
  // CCSID last. The format must be at most 8 characters, since the padding count is 8 minus its
  // size. Folder length words and folders are chained on after it.
  Image& MQRFH2(std::int32_t strucLength, std::string_view format = "") {
    S("RFH ").L(2).L(strucLength).L(546).L(-2).S(format).Blanks(8 - format.size());
    return L(0).L(1208);
  }
  // Nine 4-byte words, so the header's own length is 36. Only the command and the parameter count
  // vary, and the count is written as given rather than counted from what follows.
  Image& MQCFH(std::int32_t command, std::int32_t parameterCount) {
    return L(1).L(36).L(1).L(command).L(1).L(1).L(0).L(0).L(parameterCount);
  }
  Image& MQCFIN(std::int32_t parameter, std::int32_t value) { return L(3).L(16).L(parameter).L(value); }
  // The length is the 20-byte fixed part plus the string, with no padding. For example, "QUEUE.A"
  // gives 27 and "SYSTEM.*" gives 28.
  Image& MQCFST(std::int32_t parameter, std::string_view string) {
    return L(4)
        .L(20 + static_cast<std::int32_t>(string.size()))
        .L(parameter)
        .L(0)
        .L(static_cast<std::int32_t>(string.size()))
        .S(string);
  }
  // The length is 16 plus 4 per value, so three values give 28.
  Image& MQCFIL(std::int32_t parameter, std::vector<std::int32_t> values) {
    L(5).L(16 + 4 * static_cast<std::int32_t>(values.size())).L(parameter).L(static_cast<std::int32_t>(values.size()));
    for (std::int32_t v : values) L(v);
    return *this;
  }
  // Unlike the other helpers, the length is passed in and the strings are not appended. Callers
  // chain the padded strings themselves; two 6-byte strings give 24 + 12 = 36.
  Image& MQCFSL(std::int32_t parameter, std::int32_t strucLength, std::int32_t count, std::int32_t stringLength) {
    return L(6).L(strucLength).L(parameter).L(0).L(count).L(stringLength);
  }
};

class WholeMessage : public ::testing::Test {
 protected:
  // Drains anything left on the queue so each test counts only its own messages.
  void SetUp() override { TakeMessages(); }

  // Runs vexaput on the script, put to the test queue; answers the run.
  static testing::ProcessResult Put(const std::string& script) {
    // One file per test: tests run side by side in their own processes.
    const std::string path = ::testing::TempDir() + "whole_message_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before vexaput opens it.
    std::ofstream(path, std::ios::binary) << script;
    return testing::RunProgramWithin(kRunLimit, testing::BinaryPath("vexaput"),
                                     {testing::kTestQueue, testing::kTestQueueManager, path});
  }
};

// One scripted put and the exact body it must produce.
struct Case {
  const char* name;
  std::string script;  // the test's records after TESTSTART and MQMD
  std::string body;    // the message as got
};

// The status check does not stop the test, so the output and the body are still compared. The
// count is asserted because messages[0] is read next. Bodies are compared in hex so a mismatch
// shows which bytes differ.
void ExpectPutAsComposed(const Case& c, const testing::ProcessResult& result) {
  EXPECT_EQ(result.status, 0) << c.name << ":\n" << result.output;
  EXPECT_TRUE(result.output.ends_with(kSuccess)) << c.name;
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u) << c.name;
  EXPECT_EQ(Hex(messages[0].body), Hex(c.body)) << c.name;
}

TEST_F(WholeMessage, RulesAndFormattingHeaders) {
  const std::string mcd = "<mcd><Msd>jms_text</Msd></mcd>";  // 30 bytes, padded to 32
  const std::string usr = "<usr><id>7</id></usr>";           // 21 bytes, padded to 24
  // Folders are blank-padded to a multiple of 4 unless NAMEVALUELENGTH is given. In the first case
  // StrucLength is 36 + 4 + 32 + 4 + 24 = 100, and "hello world" follows outside it. With
  // STRUCLENGTH 100 and NAMEVALUELENGTH 9, those values are written, but the 8-byte folder gets no
  // padding.
  const Case cases[] = {
      {"an MQRFH2 with two folders and application data",
       "FORMAT MQHRF2\nMQRFH2\nFORMAT MQSTR\nNAMEVALUECCSID 1208\nNAMEVALUEDATA\nSTARTDATA\n" + mcd +
           "\nENDDATA\nNAMEVALUEDATA\nSTARTDATA\n" + usr + "\nENDDATA\nSTARTDATA\nhello world\nENDDATA\n",
       Image().MQRFH2(36 + 4 + 32 + 4 + 24, "MQSTR").L(32).S(mcd).Blanks(2).L(24).S(usr).Blanks(3).S("hello world")},
      {"an MQRFH2 folder whose STARTDATA gives 10: its lengths count the padding",
       "MQRFH2\nNAMEVALUECCSID 1208\nNAMEVALUEDATA\nSTARTDATA 10\n<a>1</a>\nENDDATA\n",
       Image().MQRFH2(36 + 4 + 12).L(12).S("<a>1</a>").Blanks(2 + 2)},
      {"NAMEVALUELENGTH and STRUCLENGTH given",
       "MQRFH2\nSTRUCLENGTH 100\nNAMEVALUECCSID 1208\nNAMEVALUELENGTH 9\nNAMEVALUEDATA\nSTARTDATA\n<a>1</a>\nENDDATA\n",
       Image().MQRFH2(100).L(9).S("<a>1</a>")},
      {"an MQRFH with a 5-byte name/value string", "MQRFH\nOPTIONS\nSTARTDATA\na=b c\nENDDATA\n",
       Image().MQRFH(40).S("a=b c").Blanks(3)},
      {"an MQRFH with STRUCLENGTH given", "MQRFH\nSTRUCLENGTH 33\nOPTIONS\nSTARTDATA\nab=cd\nENDDATA\n",
       Image().MQRFH(33).S("ab=cd").Blanks(3)},
  };
  // Every case is wrapped in the same test and descriptor records, so each script holds only its
  // headers.
  for (const Case& c : cases) {
    ExpectPutAsComposed(c, Put("TESTSTART\nMQMD\n" + c.script + "TESTEND\n"));
  }
  // Unaligned: the string stands as it is.
  const Case unaligned{"an MQRFH under NONALIGN", "MQRFH\nOPTIONS\nSTARTDATA\nab=cd\nENDDATA\n",
                       Image().MQRFH(37).S("ab=cd")};
  // NONALIGN is an option record, so it comes before TESTSTART. The body is 32 + 5 = 37 bytes,
  // against 40 when aligned.
  ExpectPutAsComposed(unaligned, Put("OPTIONS\nNONALIGN\nTESTSTART\nMQMD\n" + unaligned.script + "TESTEND\n"));
}

TEST_F(WholeMessage, TheDescriptorChainsToTheMQRFH2) {
  ASSERT_EQ(
      Put("TESTSTART\nMQMD\nFORMAT MQHRF2\nMQRFH2\nNAMEVALUEDATA\nSTARTDATA\n<mcd></mcd>\nENDDATA\nTESTEND\n").status,
      0);
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  // The descriptor's format field is blank-padded to 8 bytes and must name the header put first in
  // the body.
  EXPECT_EQ(messages[0].mqmd.substr(offsetof(MQMD, Format), 8), "MQHRF2  ");
}

TEST_F(WholeMessage, PcfCommandMessages) {
  // PARAMETERCOUNT 3 is written into every header as given, even where a single parameter follows.
  const std::string cfh = "MQCFH\nTYPE 1\nCOMMAND 13\nPARAMETERCOUNT 3\n";
  // With STARTDATA 4 the list holds four values and the missing two are zero, giving length 32.
  // With STARTDATA 6 2 each string is blank-padded to 6, so "Q.ONE" becomes "Q.ONE " and the list
  // is 24 + 12 = 36 bytes.
  const Case cases[] = {
      {"an inquiry with an integer, a string by STRING and an integer list",
       cfh + "MQCFIN\nPARAMETER 20\nVALUE 1\nMQCFST\nPARAMETER 2016\nSTRING SYSTEM.*\n"
             "MQCFIL\nPARAMETER 1002\nVALUES\nSTARTDATA\n2016 20 3\nENDDATA\n",
       Image().MQCFH(13, 3).MQCFIN(20, 1).MQCFST(2016, "SYSTEM.*").MQCFIL(1002, {2016, 20, 3})},
      {"an integer list with n", cfh + "MQCFIL\nPARAMETER 1002\nVALUES\nSTARTDATA 4\n7 8\nENDDATA\n",
       Image().MQCFH(13, 3).MQCFIL(1002, {7, 8, 0, 0})},
      {"a string list with n and m", cfh + "MQCFSL\nPARAMETER 3011\nSTRINGS\nSTARTDATA 6 2\nQ.ONE Q.TWO\nENDDATA\n",
       Image().MQCFH(13, 3).MQCFSL(3011, 24 + 12, 2, 6).S("Q.ONE Q.TWO ")},
      {"a string by data section",
       cfh + "MQCFIN\nPARAMETER 20\nVALUE 1\nMQCFST\nPARAMETER 2016\nSTRING\nSTARTDATA\nQUEUE.A\nENDDATA\n",
       Image().MQCFH(13, 3).MQCFIN(20, 1).MQCFST(2016, "QUEUE.A")},
  };
  for (const Case& c : cases) {
    // FORMAT MQADMIN in the descriptor marks each body as a PCF message.
    ExpectPutAsComposed(c, Put("TESTSTART\nMQMD\nFORMAT MQADMIN\n" + c.script + "TESTEND\n"));
  }
}

TEST_F(WholeMessage, RefusedPcfScriptsPutNothing) {
  struct Refused {
    const char* name;
    std::string script;
    std::string ending;  // of the output, before the verdict
  };
  // "12a" is not an integer, and a header keyword straight after MQCFIN's VALUE is out of order.
  const Refused cases[] = {
      {"an unreadable list value", "MQCFH\nMQCFIL\nVALUES\nSTARTDATA\n12a\nENDDATA\n",
       "Invalid values input to MQCFIL"},
      {"a header keyword directly after MQCFIN", "MQCFH\nMQCFIN\nVALUE 1\nMQRFH2\n",
       "Input file in error -- Keyword (possibly STARTDATA) missing or out of order\n"},
  };
  for (const Refused& c : cases) {
    const testing::ProcessResult result = Put("TESTSTART\nMQMD\n" + c.script + "TESTEND\n");
    // A refused script must exit with 1, end its output with the reason and then the failure
    // verdict, and leave the queue empty.
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_TRUE(result.output.ends_with(c.ending + kFailure)) << c.name << ":\n" << result.output;
    EXPECT_TRUE(TakeMessages().empty()) << c.name;
  }
}

TEST_F(WholeMessage, TheExamplesPutTheirMessages) {
  struct Example {
    const char* file;
    std::size_t size;   // of the body
    std::string start;  // of the body
  };
  // Only each body's size and start are checked. The start is the 40 bytes of MQRFH2 fixed part
  // and first folder length, and the 64 bytes of PCF header plus string parameter.
  const Example examples[] = {
      {"rfh2.txt", 134, Image().MQRFH2(108, "MQSTR").L(32).bytes()},
      {"pcf_command.txt", 108, Image().MQCFH(13, 3).MQCFST(2016, "SYSTEM.*").bytes()},
  };
  for (const Example& e : examples) {
    // The examples are run straight from the source tree rather than written to a temporary file.
    const testing::ProcessResult result = testing::RunProgramWithin(
        kRunLimit, testing::BinaryPath("vexaput"),
        {testing::kTestQueue, testing::kTestQueueManager, std::string(VEXA_SOURCE_DIR) + "/examples/" + e.file});
    EXPECT_EQ(result.status, 0) << e.file << ":\n" << result.output;
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u) << e.file;
    EXPECT_EQ(messages[0].body.size(), e.size) << e.file;
    EXPECT_EQ(Hex(messages[0].body.substr(0, e.start.size())), Hex(e.start)) << e.file;
  }
}

}  // namespace
}  // namespace vexa
