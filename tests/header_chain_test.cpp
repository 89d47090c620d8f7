// Whole messages with chains of header structures after the descriptor, as
// vexaput puts them and "vexaqm get --json" reads them back, byte for byte.
#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/structures.h"
#include "process_util.h"
#include "queue_environment.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::TakeMessages;

// The four bytes of v in host byte order, the form integer fields take in the laid structures.
std::string Long(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Cuts the text to width, then fills the rest with pad. For example, Padded("QM2", 48, '\0') is
// QM2 followed by 45 zero bytes.
std::string Padded(std::string_view text, std::size_t width, char pad) {
  std::string s(text.substr(0, width));
  s.resize(width, pad);
  return s;
}

// A structure's bytes as laid with its defaults, fields then set by Set.
struct Laid {
  std::string bytes;
  explicit Laid(StructureKind kind)
      : bytes(reinterpret_cast<const char*>(Row(kind).defaults.data()), Row(kind).defaults.size()) {}
  Laid& Set(std::size_t offset, const std::string& value) {
    bytes.replace(offset, value.size(), value);
    return *this;
  }
};

testing::ProcessResult RunScript(const std::string& name, const std::string& script) {
  // Scripts go to gtest's temporary folder; a reused name replaces the earlier script.
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << script;
  // The 60-second bound keeps a put that never ends from stalling the suite.
  return testing::RunProgramWithin(std::chrono::seconds(60), testing::BinaryPath("vexaput"),
                                   {testing::kTestQueue, testing::kTestQueueManager, path});
}

class HeaderChain : public ::testing::Test {
 protected:
  void SetUp() override { TakeMessages(); }  // every test starts with an empty queue
};

TEST_F(HeaderChain, EveryChainGoesOutByteForByte) {
  struct Case {
    const char* name;
    std::string script;
    std::string descriptorFormat;
    std::string body;
  };
  // Each header's FORMAT names the next structure, and the descriptor's FORMAT names the first
  // one. The body holds each header's bytes in order, then the data. TEXTDELIMITER ' lets a quoted
  // value keep trailing blanks, as 'MQHMDE  ' does. A GROUPID between \x01 marks is hex, laid as
  // the four bytes the expectation lists and zero-padded to 24.
  const Case cases[] = {
      {"an extension, a bridge request and its data",
       "OPTIONS\nTEXTDELIMITER '\nTESTSTART\nMQMD\nFORMAT 'MQHMDE  '\n"
       "MQMDE\nFORMAT 'MQCICS  '\nMSGSEQNUMBER 3\nGROUPID \x01"
       "00474931\x01\nORIGINALLENGTH 12\n"
       "MQCIH\nFORMAT MQSTR\nFACILITYKEEPTIME 30\nFACILITYLIKE AB\nFUNCTION SEND\nTRANSACTIONID TX1\n"
       "UOWCONTROL 273\nGETWAITINTERVAL -1\n"
       "STARTDATA\nbridge request\nENDDATA\nTESTEND\n",
       "MQHMDE  ",
       Laid(StructureKind::MQMDE)
               .Set(offsetof(MQMDE, Format), "MQCICS  ")
               .Set(offsetof(MQMDE, MsgSeqNumber), Long(3))
               .Set(offsetof(MQMDE, GroupId), Padded({"\0GI1", 4}, 24, '\0'))
               .Set(offsetof(MQMDE, OriginalLength), Long(12))
               .bytes +
           Laid(StructureKind::MQCIH)
               .Set(offsetof(MQCIH, Format), "MQSTR   ")
               .Set(offsetof(MQCIH, FacilityKeepTime), Long(30))
               .Set(offsetof(MQCIH, FacilityLike), "AB  ")
               .Set(offsetof(MQCIH, Function), "SEND")
               .Set(offsetof(MQCIH, TransactionId), Padded("TX1", 4, '\0'))
               .Set(offsetof(MQCIH, UOWControl), Long(273))
               .Set(offsetof(MQCIH, GetWaitInterval), Long(-1))
               .bytes +
           "bridge request"},
      {"a dead-letter header in front of a string",
       "OPTIONS\nTEXTDELIMITER '\nTESTSTART\nMQMD\nFORMAT 'MQDEAD  '\n"
       "MQDLH\nREASON 2053\nDESTQNAME ORDERS\nDESTQMGRNAME QM2\nFORMAT MQSTR\nPUTAPPLTYPE 11\n"
       "PUTAPPLNAME 'order entry'\nPUTDATE 20261212\nPUTTIME 22000000\n"
       "STARTDATA\n'queue full'\nENDDATA\nTESTEND\n",
       "MQDEAD  ",
       Laid(StructureKind::MQDLH)
               .Set(offsetof(MQDLH, Reason), Long(2053))
               .Set(offsetof(MQDLH, DestQName), Padded("ORDERS", 48, '\0'))
               .Set(offsetof(MQDLH, DestQMgrName), Padded("QM2", 48, '\0'))
               .Set(offsetof(MQDLH, Format), "MQSTR   ")
               .Set(offsetof(MQDLH, PutApplType), Long(11))
               .Set(offsetof(MQDLH, PutApplName), Padded("order entry", 28, '\0'))
               .Set(offsetof(MQDLH, PutDate), "20261212")
               .Set(offsetof(MQDLH, PutTime), "22000000")
               .bytes +
           "queue full"},
      {"four more headers, one after another, without data",
       "TESTSTART\nMQMD\nFORMAT MQHIIH\n"
       "MQIIH\nFORMAT MQHRMH\nTRANSTATE CONTINUE\nLTERMOVERRIDE ABC\n"
       "MQRMH\nFORMAT MQHWIH\nOBJECTTYPE ABC\nDATALOGICALOFFSET2 16\nDATALOGICALOFFSET 8\n"
       "MQWIH\nFORMAT MQHSAP\nSERVICENAME ORDER\nRESERVED AB\n"
       "MQSAPH\nLANGUAGE EN\nHOSTNAME\nPASSWORD pw\nSYSTEMNUMBER 5\nTESTEND\n",
       "MQHIIH  ",
       Laid(StructureKind::MQIIH)
               .Set(offsetof(MQIIH, Format), "MQHRMH  ")
               .Set(offsetof(MQIIH, TranState), "C")
               .Set(offsetof(MQIIH, LTermOverride), Padded("ABC", 8, '\0'))
               .bytes +
           Laid(StructureKind::MQRMH)
               .Set(offsetof(MQRMH, Format), "MQHWIH  ")
               .Set(offsetof(MQRMH, ObjectType), "ABC     ")
               .Set(offsetof(MQRMH, DataLogicalOffset2), Long(16))
               .Set(offsetof(MQRMH, DataLogicalOffset), Long(8))
               .bytes +
           Laid(StructureKind::MQWIH)
               .Set(offsetof(MQWIH, Format), "MQHSAP  ")
               .Set(offsetof(MQWIH, ServiceName), Padded("ORDER", 32, ' '))
               .Set(offsetof(MQWIH, Reserved), Padded("AB", 32, '\0'))
               .bytes +
           Laid(StructureKind::MQSAPH)
               .Set(offsetof(MQSAPH, Language), "E")
               .Set(offsetof(MQSAPH, HostName), std::string(48, ' '))
               .Set(offsetof(MQSAPH, Password), "pw      ")
               .Set(offsetof(MQSAPH, SystemNumber), "5 ")
               .bytes},
  };
  // The third case shows that one-character fields take the first letter of their value (CONTINUE
  // lays C, EN lays E), that an empty HOSTNAME lays 48 blanks, and that a script may have neither
  // OPTIONS nor data.
  for (const Case& c : cases) {
    const testing::ProcessResult result = RunScript("header_chain.txt", c.script);
    EXPECT_EQ(result.status, 0) << c.name << ":\n" << result.output;
    EXPECT_TRUE(result.output.ends_with(testing::kSuccess)) << c.name;
    // TakeMessages empties the queue for the next case, and each script must have put exactly one
    // message.
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u) << c.name;
    // The descriptor's Format is the 8 raw bytes at its offset.
    EXPECT_EQ(messages[0].mqmd.substr(offsetof(MQMD, Format), 8), c.descriptorFormat) << c.name;
    EXPECT_EQ(messages[0].body, c.body) << c.name;
  }
}

TEST_F(HeaderChain, APasswordTravelsInTheMessageButNeverInTheEcho) {
  // The masked echo shows up both on the record line and on the field line.
  const testing::ProcessResult result = RunScript(
      "password.txt", "OPTIONS\nDEBUGLEVEL 1\nTESTSTART\nMQMD\nMQSAPH\nUSERID tester\nPASSWORD Pa55word\nTESTEND\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("\nRecord read:\tPASSWORD ********\nMQSAPH Password: ********\n"), std::string::npos)
      << result.output;
  // The password's plain text must not appear anywhere in the output.
  EXPECT_EQ(result.output.find("Pa55word"), std::string::npos) << result.output;
  // Only PASSWORD is masked; the USERID record echoes its value.
  EXPECT_NE(result.output.find("\nRecord read:\tUSERID tester\n"), std::string::npos) << "other records show";
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  // The descriptor names no format here, yet the body starts with the MQSAPH, so the Password
  // offset inside the body holds the eight unmasked bytes.
  EXPECT_EQ(messages[0].body.substr(offsetof(MQSAPH, Password), 8), "Pa55word");
}

}  // namespace
}  // namespace vexa
