// The command line, through the real executable: help, arguments, the script
// file, the time stamp and the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/run_context.h"
#include "process_util.h"
#include "run/help_text.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::BinaryPath;
using testing::RunProgram;

// Matches the opening time stamp: a line feed, then Time, hh:mm:ss, Date and a date in three
// two-digit fields, separated by tabs. That makes 1+5+1+8+1+5+1+8 = 30 characters, which is why
// outputs are compared from substr(30).
const std::regex kTimeStamp(R"(^\nTime:\t\d\d:\d\d:\d\d\tDate:\t\d\d/\d\d/\d\d)");

// Writes the text in binary mode, so a script's \r\n stays as written. The temporary stream closes
// at the end of the statement, so the file is complete before a program reads it.
std::string WriteScript(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Every help spelling, given as the only argument to either program, prints the time stamp and the
// help text and exits with 0.
TEST(CommandLine, HelpInEverySpellingEndsWithStatusZero) {
  for (const char* program : {"vexaput", "vexaget"}) {
    for (const char* spelling : {"/?", "-?", "-h", "--help"}) {
      const testing::ProcessResult result = RunProgram(BinaryPath(program), {spelling});
      EXPECT_EQ(result.status, 0) << program << spelling;
      EXPECT_TRUE(std::regex_search(result.output, kTimeStamp)) << program << spelling;
      // The time stamp is 30 characters; the help text and "\n\n\n" follow it.
      EXPECT_EQ(result.output.substr(30), std::string(kHelpText) + "\n\n\n") << program << spelling;
    }
  }
}

// Only a name whose last path part is exactly vexaget selects get mode. Any other name gets the
// default passed in, put mode here: one with vexaget inside it, around it, or in a directory
// called vexaget.
TEST(CommandLine, TheNameTheProgramIsStartedUnderChoosesItsMode) {
  const std::pair<const char*, int> names[] = {
      {"vexaget", kGetMode},
      {"/usr/local/bin/vexaget", kGetMode},
      {"./vexaget", kGetMode},
      {"vexaput", kPutMode},
      {"/opt/vexaget/vexaput", kPutMode},
      {"vexaget2", kPutMode},
      {"/usr/bin/my-vexaget", kPutMode},
  };
  for (const auto& [name, mode] : names) {
    // argv ends in nullptr, as a real argument vector does.
    char* argv[] = {const_cast<char*>(name), nullptr};
    EXPECT_EQ(SelectRunMode(argv, kPutMode), mode) << name;
  }
}

// Each heading is searched from just past the previous match, so a missing or reordered keyword
// fails. The leading line feed stops DELIMITER from matching inside TEXTDELIMITER, and the tab
// stops MQMD from matching MQMDE.
TEST(CommandLine, HelpNamesEveryKeywordInItsOrder) {
  const std::string help = kHelpText;
  const char* heads[] = {"OPTIONS\t",        "DEBUGLEVEL\tn",  "DUPLICATE\tc", "TEXTDELIMITER\tc", "DELIMITER\tc",
                         "FILEDELIMITER\tc", "WAITINTERVAL\t", "NONALIGN\t",   "MESSAGELENGTH\t",  "COMMITMQ\t",
                         "ROLLBACKMQ\t",     "QMGRNAME\t",     "QNAME\t",      "OPENOPTIONS\t",    "MQGMOOPTIONS\t",
                         "MQPMOOPTIONS\t",   "MQMD\t",         "MQMDE\t",      "MQDLH\t",          "MQIIH\t",
                         "MQCIH\t",          "MQRMH\t",        "MQWIH\t",      "MQRFH\t",          "MQRFH2\t",
                         "MQCFH\t",          "MQCFIN\t",       "MQCFST\t",     "MQCFIL\t",         "MQCFSL\t",
                         "STARTDATA\t",      "ENDDATA\t"};
  std::size_t at = 0;
  for (const char* head : heads) {
    const std::size_t found = help.find(std::string("\n") + head, at);
    ASSERT_NE(found, std::string::npos) << head;
    at = found + 1;
  }
  // Pins one whole entry, tabs included, with its description on the next line.
  EXPECT_NE(help.find("MQWIH\t\t\t\t\t\t\t\t\t--\n\tHeader to signify an MQWIH structure."), std::string::npos);
}

// A script of only a comment and OPTIONS, with CRLF line ends, runs no test. After the time stamp
// come the start line, the script path and the verdict, which for vexaget reads LUMOCOMP.
TEST(CommandLine, AScriptWithoutTestsSucceedsAndEchoesItsName) {
  const std::string path = WriteScript("no_test.txt", "# nothing to put\r\nOPTIONS\r\n");
  for (const auto& [program, verdict] : {std::pair{"vexaput", "VEXAPUT"}, std::pair{"vexaget", "LUMOCOMP"}}) {
    const testing::ProcessResult result = RunProgram(BinaryPath(program), {"Q1", "QM1", path});
    EXPECT_EQ(result.status, 0) << program;
    ASSERT_TRUE(std::regex_search(result.output, kTimeStamp)) << program;
    EXPECT_EQ(result.output.substr(30), "\n\nprogram started\n" + path + "\n\n\n" + verdict + " SUCCESS\n\n\n\n\n")
        << program;
  }
}

// Without a third argument the script comes from standard input; an unknown keyword there ends
// with status 1.
TEST(CommandLine, TheScriptComesFromStandardInputWithoutAThirdArgument) {
  const testing::ProcessResult ok = RunProgram(BinaryPath("vexaput"), {}, "# only a comment\n");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.output.substr(30), "\n\nprogram started\n\n\nVEXAPUT SUCCESS\n\n\n\n\n");
  const testing::ProcessResult bad = RunProgram(BinaryPath("vexaput"), {"Q1"}, "NOT A TEST\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("Input file in error -- Unknown Keyword\n\nVEXAPUT FAILURE\n"), std::string::npos);
}

TEST(CommandLine, AScriptThatCannotBeOpenedFails) {
  const testing::ProcessResult result = RunProgram(BinaryPath("vexaput"), {"Q1", "QM1", "/nonexistent/script"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.substr(30),
            "\n\nprogram started\n\nThe file, /nonexistent/script, could not be opened\n\n"
            "\n\nVEXAPUT FAILURE\n\n\n\n\n");
}

// Each argument that cannot be taken as given ends the run with status 1 and its own message. A
// 49-character name exceeds the 48 allowed. The duplicate count must be plain decimal digits worth
// at least 1, so signs, blanks, an empty string and trailing letters are refused. 2147483648 first
// gets the range message, then the general one.
TEST(CommandLine, ArgumentsAreRefusedRatherThanCut) {
  const std::string path = WriteScript("empty.txt", "");
  const std::string name49(49, 'N');
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{name49, "QM1", path}, "\nThe queue name, " + name49 + ", is longer than 48 characters\n"},
      {{"Q1", name49, path}, "\nThe queue manager name, " + name49 + ", is longer than 48 characters\n"},
      {{"Q1", "QM1", path, "0"}, "\nThe duplicate count, 0, must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, "-2"}, "\nThe duplicate count, -2, must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, "3x"}, "\nThe duplicate count, 3x, must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, ""}, "\nThe duplicate count, , must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, "99999999999"},
       "\nThe duplicate count, 99999999999, must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, " 3"}, "\nThe duplicate count,  3, must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, "3 "}, "\nThe duplicate count, 3 , must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, "+3"}, "\nThe duplicate count, +3, must be a whole number of at least 1\n"},
      {{"Q1", "QM1", path, "2147483648"},
       "\nThe duplicate count can be at most 2147483647"
       "\nThe duplicate count, 2147483648, must be a whole number of at least 1\n"},
  };
  for (const Case& c : cases) {
    const testing::ProcessResult result = RunProgram(BinaryPath("vexaput"), c.args);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_NE(result.output.find(c.message + "\n\nVEXAPUT FAILURE\n"), std::string::npos) << result.output;
  }
}

// Leading zeros are accepted ("0007" is 7), and the largest 32-bit value, 2147483647, is taken
// exactly.
TEST(CommandLine, TheDuplicateCountIsReadAsPlainDecimalDigits) {
  struct Case {
    const char* argument;
    std::int32_t count;
  };
  const Case cases[] = {{"1", 1}, {"0007", 7}, {"2147483647", 2147483647}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"vexaput", "Q1", "QM1", "script.txt", c.argument};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must outlive the TakeArguments call.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const testing::RunResult result = testing::Observe([&] {
      testing::FreshRun();
      TakeArguments(5, argv.data(), kPutMode);
    });
    EXPECT_FALSE(result.ended) << c.argument << result.output;
    EXPECT_EQ(run.duplicateCount, c.count) << c.argument;
  }
}

// With five arguments "/?" is no help request. StartRun prints the start line, TakeArguments takes
// "/?" as the queue name, and the output ends with the count, 3.
TEST(CommandLine, ArgumentsGiveNamesAndADecimalDuplicateCount) {
  const std::string name48(48, 'Q');
  char program[] = "vexaput";
  char help[] = "/?";
  char qmgr[] = "QM1";
  char script[] = "script.txt";
  char count[] = "3";
  char* argv[] = {program, help, qmgr, script, count, nullptr};
  const testing::RunResult result = testing::Observe([&] {
    testing::FreshRun();
    StartRun(5, argv, kPutMode);
    TakeArguments(5, argv, kPutMode);
  });
  // "/?" with further arguments is no help request: it is the queue name.
  EXPECT_FALSE(result.ended) << result.output;
  EXPECT_EQ(result.output, "\n\nprogram started\n3");
  // Three bytes are compared, so the copied name's terminating zero is checked too.
  EXPECT_EQ(std::string(run.queueName, 3), std::string("/?\0", 3));
  EXPECT_EQ(std::string(run.queueManagerName, 4), std::string("QM1\0", 4));
  EXPECT_EQ(run.duplicateCount, 3);

  // A 48-character name, the longest allowed, fills the whole queue name field. With only two
  // arguments the queue manager name stays empty and the duplicate count keeps its default of 1.
  std::vector<char> longName(name48.begin(), name48.end());
  longName.push_back('\0');
  char* argv2[] = {program, longName.data(), nullptr};
  testing::FreshRun();
  TakeArguments(2, argv2, kPutMode);
  EXPECT_EQ(std::string(run.queueName, 48), name48);
  EXPECT_EQ(run.queueManagerName[0], '\0');
  EXPECT_EQ(run.duplicateCount, 1);
}

}  // namespace
}  // namespace vexa
