// The run context: one reset between two runs in the same process gives the
// second run what a fresh process gives it, however much the first run
// changed.
#include "base/run_context.h"

#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "byte_image.h"
#include "process_util.h"
#include "queue_environment.h"
#include "run/entry.h"
#include "run/reader.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::TakeMessages;

std::string WriteScript(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Runs the script as the program does after its start, in this process.
testing::RunResult RunInProcess(const std::string& path) {
  std::vector<char> q{'Q', '1', '\0'};
  std::vector<char> qmgr{'\0'};
  std::vector<char> script(path.begin(), path.end());
  script.push_back('\0');
  char program[] = "vexaput";
  char* argv[] = {program, q.data(), qmgr.data(), script.data(), nullptr};
  testing::RunResult result = testing::Observe([&] {
    TakeArguments(4, argv, kPutMode);
    OpenScript(4, argv, kPutMode);
    ReadScript(kPutMode);
    FinishRun(kPutMode);
  });
  if (run.input != nullptr && run.input != stdin) std::fclose(run.input);
  run.input = nullptr;
  return result;
}

// A message as got, without what the queue manager stamps on each put (the
// identifier, the putting program's name, the date and time).
std::string Comparable(const testing::GotMessage& message) {
  std::string mqmd = message.mqmd;
  if (mqmd.size() == sizeof(MQMD)) {
    mqmd.replace(offsetof(MQMD, MsgId), sizeof(MQBYTE24), sizeof(MQBYTE24), '-');
    mqmd.replace(offsetof(MQMD, PutApplName), sizeof(MQCHAR28), sizeof(MQCHAR28), '-');
    mqmd.replace(offsetof(MQMD, PutDate), sizeof(MQCHAR8), sizeof(MQCHAR8), '-');
    mqmd.replace(offsetof(MQMD, PutTime), sizeof(MQCHAR8), sizeof(MQCHAR8), '-');
  }
  return testing::Hex(mqmd) + "| " + testing::Hex(message.body);
}

TEST(RunContext, OneResetBeforeASecondRunGivesWhatAFreshProcessGives) {
  // The first run changes every record it reaches and leaves it changed: the
  // options, the delimiters, a hexadecimal span and half a byte still open,
  // alignment off, a fixed message length, an MQMD in the message as the
  // current descriptor, an MQRFH2 taking elements, an MQCFSL whose list is
  // still to come, the session's handles and buffers.
  const std::string first = WriteScript("context_first.txt",
                                        "OPTIONS\nDEBUGLEVEL 1\nDUPLICATE 2\nDELIMITER ++\nTEXTDELIMITER '\n"
                                        "FILEDELIMITER ==\nNONALIGN\nMESSAGELENGTH 900\nCOMMITMQ\nMQPMOOPTIONS 2\n"
                                        "TESTSTART\nMQMD\nFORMAT MQHRF2\nPRIORITY 5\nMSGID ++4142++\n"
                                        "REPORT 64\nCODEDCHARSETID 1208\nMQRFH2\nSTARTDATA 5\n'ab '\nENDDATA\n"
                                        "MQMD\nEXPIRY 9\nMQCFH\nMQCFSL\nTESTEND\n"
                                        "TESTSTART\nMQMD\nSTARTDATA\n++414\nENDDATA\nTESTEND\n");
  // The second run's string list is padded (alignment on), its values come
  // in hexadecimal (default delimiters), and its descriptor is the put's.
  const std::string second = WriteScript("context_second.txt",
                                         "TESTSTART\nMQMD\nFORMAT MQSTR\nPRIORITY 3\nREPORT 4\nMQRFH\n"
                                         "STARTDATA\nMQCFH\nMQCFSL\nab\x01"
                                         "4142\x01"
                                         "e\nENDDATA\nMQMDE\nSTARTDATA\nhello world\nENDDATA\nTESTEND\n");
  TakeMessages();
  ResetRunState(kPutMode);
  const testing::RunResult dirty = RunInProcess(first);
  ASSERT_EQ(dirty.status, 0) << dirty.output;
  ASSERT_EQ(TakeMessages().size(), 2u);

  ResetRunState(kPutMode);
  const testing::RunResult again = RunInProcess(second);
  const std::vector<testing::GotMessage> putAgain = TakeMessages();

  const testing::ProcessResult fresh = testing::RunProgram(testing::BinaryPath("vexaput"), {"Q1", "", second});
  const std::vector<testing::GotMessage> putFresh = TakeMessages();
  // The fresh process's output past its time stamp and start line.
  const std::string started = "\n\nprogram started\n";
  ASSERT_GT(fresh.output.size(), 30 + started.size());
  ASSERT_EQ(fresh.output.substr(30, started.size()), started);

  EXPECT_EQ(again.status, fresh.status);
  EXPECT_EQ(again.output, fresh.output.substr(30 + started.size()));
  ASSERT_EQ(putAgain.size(), 1u);
  ASSERT_EQ(putFresh.size(), 1u);
  EXPECT_EQ(Comparable(putAgain[0]), Comparable(putFresh[0]));
  std::remove(first.c_str());
  std::remove(second.c_str());
}

}  // namespace
}  // namespace vexa
