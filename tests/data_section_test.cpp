// Data sections: whole composed messages, byte for byte, for application data,
// the PCF lists and string, MQRFH and MQRFH2 name/value data and included
// files; the room checks at the buffer's end; the refusals of bad numbers,
// bad values and bad file references.
#include "compose/data_section.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/run_context.h"
#include "byte_image.h"
#include "compose/arena.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::ReadMore;
using testing::ReadOnly;
using testing::RunResult;

using testing::kFailure;
// Printed when a write would pass the buffer's capacity; kFailure follows it and nothing else is
// printed.
constexpr const char* kBufferExceeded = "\nBuffer Space has been exceeded. Increase MESSAGELENGTH";
// Opens a test with the MQMD keyword. The expected messages here hold no MQMD bytes, only the data
// and headers that follow it.
const std::string kTest = "TESTSTART\nMQMD\n";

// Default delimiters, spelled out so the scripts stay readable.
const std::string kHex = "\x01";
// Delimits a text span, whose blanks are kept.
const std::string kText = "\x02";
// Delimits a file reference, the path of a file whose lines are read in as data.
const std::string kFile = "\x03";

using testing::Hex;

// An expected byte image, field by field, with the structures these tests lay.
class Image : public testing::ByteImageBase<Image> {
 public:
  // The MQMDE bytes come from InitStructure itself, so these tests check only where the MQMDE
  // lands. Its default bytes are pinned in the arena tests.
  Image& MQMDE() {
    return Laid([](std::uint8_t* at) { InitStructure(StructureKind::MQMDE, at, kPutMode); }, 72);
  }
  // The fixed 36-byte MQCFH image.
  Image& MQCFH() { return L(1).L(36).L(1).L(0).L(1).L(1).L(0).L(0).L(0); }
  // StrucLength is 20 plus the string bytes: QUEUE.A, 7 bytes, gives 27 with no padding, and
  // STARTDATA 10 gives 30.
  Image& MQCFST(std::int32_t strucLength, std::int32_t stringLength) {
    return L(4).L(strucLength).L(0).L(0).L(stringLength);
  }
  // StrucLength is 16 plus 4 per value: 3 values give 28, 5 give 36.
  Image& MQCFIL(std::int32_t strucLength, std::int32_t count) { return L(5).L(strucLength).L(0).L(count); }
  // StrucLength is 24 plus count times string length, padded to a multiple of 4: 3 strings of 10
  // give 54, padded to 56.
  Image& MQCFSL(std::int32_t strucLength, std::int32_t count, std::int32_t stringLength) {
    return L(6).L(strucLength).L(0).L(0).L(count).L(stringLength);
  }
  // MQRFH header with the StrucLength given: 32 alone, 40 with "ab=cd" padded from 5 to 8 bytes.
  Image& MQRFH(std::int32_t strucLength) { return S("RFH ").L(1).L(strucLength).L(546).L(0).Blanks(8).L(0); }
  // MQRFH2 header with the StrucLength given; each folder adds a 4-byte NameValueLength and its
  // padded data to the 36.
  Image& MQRFH2(std::int32_t strucLength) { return S("RFH ").L(2).L(strucLength).L(546).L(-2).Blanks(8).L(0).L(437); }
};

// The message as the put would send it.
std::string Message() {
  // Only the first messageLength bytes count; anything past them in the buffer is ignored.
  return std::string(reinterpret_cast<const char*>(composition.messageBuffer.get()),
                     static_cast<std::size_t>(composition.messageLength));
}

// Reads a script after a fresh start. A line "@PCF", "@RFH" or "@RFH2" stands
// for the keyword that a later keyword set gives these sections (VALUES or
// STRINGS, OPTIONS, NAMEVALUEDATA): its effect on the flags this code reads
// is applied there, and reading goes on.
RunResult Compose(const std::string& script) {
  // Splits the script at lines that start with @. The first part is read after a fresh start; then
  // each mark sets its flags and the part after it is read.
  std::vector<std::string> parts{""};
  std::vector<std::string> marks;
  std::size_t at = 0;
  while (at < script.size()) {
    std::size_t end = script.find('\n', at);
    end = end == std::string::npos ? script.size() : end + 1;
    const std::string line = script.substr(at, end - at);
    if (line.starts_with("@")) {
      // The mark's name is the line without the @ and the line feed. substr clamps the count, so a
      // last line with no line feed still gives the whole name.
      marks.push_back(line.substr(1, line.find('\n') - 1));
      // Every mark opens a new part, so parts always has one entry more than marks.
      parts.emplace_back();
    } else {
      parts.back() += line;
    }
    at = end;
  }
  RunResult result = ReadOnly(parts[0]);
  // Stops at the first part that ends the run, so no later mark sets flags on an ended run.
  for (std::size_t i = 0; i < marks.size() && !result.ended; ++i) {
    if (marks[i] == "PCF") {
      // Stands for VALUES or STRINGS: it only allows the next STARTDATA.
      flags.startDataAllowed = true;
    } else if (marks[i] == "RFH") {
      dataSection.Pending(StructureKind::MQRFH) = true;
    } else if (marks[i] == "RFH2") {
      // An RFH2 mark sets rfh2Position to the current write position, marks the MQRFH2 as pending
      // and allows STARTDATA. Marking the pending kind is what an RFH mark does for MQRFH.
      composition.rfh2Position = composition.writePosition;
      dataSection.Pending(StructureKind::MQRFH2) = true;
      flags.startDataAllowed = true;
    } else {
      ADD_FAILURE() << "unknown mark " << marks[i];
    }
    result = ReadMore(parts[i + 1]);
  }
  return result;
}

// A directory of files for scripts to include, removed at the end.
class IncludedFiles {
 public:
  // mkdtemp writes a unique name over the XXXXXX and creates the directory, so the pattern must be
  // a writable copy.
  IncludedFiles() {
    std::string pattern = ::testing::TempDir() + "vexa_data_XXXXXX";
    dir_ = mkdtemp(pattern.data());
  }
  // Removes only the files made through Write, then the directory; rmdir removes only an empty
  // directory.
  ~IncludedFiles() {
    for (const std::string& path : paths_) std::remove(path.c_str());
    ::rmdir(dir_.c_str());
  }
  // Not copyable, so only one object removes the directory and its files.
  IncludedFiles(const IncludedFiles&) = delete;
  IncludedFiles& operator=(const IncludedFiles&) = delete;

  // Writes the file and answers its path.
  std::string Write(const std::string& name, const std::string& contents) {
    const std::string path = Path(name);
    // Binary mode, so the contents, carriage returns included, land byte for byte.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
    // The path is kept so that the destructor removes the file.
    paths_.push_back(path);
    return path;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A file reference to the named file.
  std::string Ref(const std::string& name) const { return kFile + Path(name) + kFile; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::vector<std::string> paths_;
};

struct ComposeCase {
  const char* name;
  std::string script;
  std::string message;  // the whole message: messageBuffer over messageLength
};

// A case passes when the run reaches the end of its script without ending and the message equals
// the expected image.
void ExpectComposed(const ComposeCase& c) {
  const RunResult result = Compose(c.script);
  EXPECT_FALSE(result.ended) << c.name << ": " << result.output;
  EXPECT_EQ(Hex(Message()), Hex(c.message)) << c.name;
}

TEST(DataSection, ApplicationDataAfterTheDescriptorAndAfterHeaders) {
  // Each record loses its leading and trailing blanks and tabs unless they lie inside a text span.
  // A span left open at a record's end carries on and keeps the next record's leading blanks, and
  // hex spans may cross records. STARTDATA 8 fixes the section at 8 bytes, prefilled with blanks,
  // and cuts the rest. A header keyword inside a section lays its bytes where the data stand.
  const ComposeCase cases[] = {
      {"one record, not padded", kTest + "STARTDATA\nHELLO WORLD\nENDDATA\n", "HELLO WORLD"},
      {"leading and trailing blanks and tabs dropped, inner ones kept",
       kTest + "STARTDATA\n \t abc  def \t \nENDDATA\n", "abc  def"},
      {"a text span keeps its blanks", kTest + "STARTDATA\n" + kText + "  abc  " + kText + "\nENDDATA\n", "  abc  "},
      {"a text span open at a record's end keeps the next record's leading blanks",
       kTest + "STARTDATA\n" + kText + "ab\n  cd" + kText + "\n  ef\nENDDATA\n", "ab  cdef"},
      {"a hex span across records", kTest + "STARTDATA\n" + kHex + "4D51\n5354" + kHex + "\nENDDATA\n", "MQST"},
      {"STARTDATA 8 cuts a longer record", kTest + "STARTDATA 8\nABCDEFGHIJ\nENDDATA\n", "ABCDEFGH"},
      {"STARTDATA 8 keeps the prefilled blanks", kTest + "STARTDATA 8\nABC\nENDDATA\n", "ABC     "},
      {"STARTDATA 8 filled by two records", kTest + "STARTDATA 8\nABC\nDEFGHIJ\nENDDATA\n", "ABCDEFGH"},
      {"comments and blank records in a section add nothing",
       kTest + "STARTDATA\n# no data\nab\n\n   \n\t\ncd\nENDDATA\n", "abcd"},
      {"TESTEND inside a section is data", kTest + "STARTDATA\nTESTEND\nENDDATA\nTESTEND\n", "TESTEND"},
      {"data behind a header", kTest + "MQMDE\nSTARTDATA\nHELLO\nENDDATA\n", Image().MQMDE().S("HELLO")},
      {"two sections with a header between them, neither padded",
       kTest + "STARTDATA\nabc\nENDDATA\nMQMDE\nSTARTDATA\nde\nENDDATA\n", Image().S("abc").MQMDE().S("de")},
      {"a header inside a section keeps its bytes and counts once", kTest + "STARTDATA\nabc\nMQMDE\ndef\nENDDATA\n",
       Image().S("abc").MQMDE().S("def")},
      {"a header as a section's last record", kTest + "STARTDATA\nabc\nMQMDE\nENDDATA\n", Image().S("abc").MQMDE()},
      {"a header inside a fixed section before its first record", kTest + "STARTDATA 4\nMQMDE\nab\nENDDATA\n",
       Image().MQMDE().S("ab  ")},
      {"ENDDATA closes an open text span",
       kTest + "STARTDATA\n" + kText + "ab\nENDDATA\nMQMDE\nSTARTDATA\n  cd\nENDDATA\n",
       Image().S("ab").MQMDE().S("cd")},
      {"ENDDATA leaves a hex span open",
       kTest + "STARTDATA\n" + kHex + "41\nENDDATA\nMQMDE\nSTARTDATA\n42" + kHex + "\nENDDATA\n",
       Image().S("A").MQMDE().S("B")},
      {"a second test appends to the same message",
       kTest + "STARTDATA\nab\nENDDATA\nTESTEND\n" + kTest + "STARTDATA\ncd\nENDDATA\nTESTEND\n", "abcd"},
  };
  for (const ComposeCase& c : cases) ExpectComposed(c);
}

// STARTDATA n sets an MQCFIL count, zero-filling or dropping values. For an MQCFSL, STARTDATA n m
// means strings of n bytes, m of them. For example, "10 3" gives 24+30 = 54, padded to 56, with
// "data" followed by 26 blanks and then 2 of padding. With no numbers, "abcdef" is one string of
// 6: 30, padded to 32. Data beyond n times m are dropped.
TEST(DataSection, PcfListsAndStringsGetTheirCountsAndLengths) {
  const std::string cfh = kTest + "MQCFH\n";
  const std::string cfil = cfh + "MQCFIL\n@PCF\n";
  const std::string cfsl = cfh + "MQCFSL\n@PCF\n";
  const ComposeCase cases[] = {
      {"MQCFIL without n", cfil + "STARTDATA\n1 2 3\nENDDATA\n", Image().MQCFH().MQCFIL(28, 3).L(1).L(2).L(3)},
      {"MQCFIL with n above the values: zeros follow", cfil + "STARTDATA 5\n1 2 3\nENDDATA\n",
       Image().MQCFH().MQCFIL(36, 5).L(1).L(2).L(3).L(0).L(0)},
      {"MQCFIL with n below the values: the rest dropped", cfil + "STARTDATA 2\n1 2 3\nENDDATA\n",
       Image().MQCFH().MQCFIL(24, 2).L(1).L(2)},
      {"MQCFIL list continued by a second record", cfil + "STARTDATA\n1 2\n -3\t+4 \nENDDATA\n",
       Image().MQCFH().MQCFIL(32, 4).L(1).L(2).L(-3).L(4)},
      {"MQCFIL with n over two records", cfil + "STARTDATA 5\n7\n8\nENDDATA\n",
       Image().MQCFH().MQCFIL(36, 5).L(7).L(8).L(0).L(0).L(0)},
      {"MQCFIL under NONALIGN", "OPTIONS\nNONALIGN\n" + cfil + "STARTDATA\n1 2 3\nENDDATA\n",
       Image().MQCFH().MQCFIL(28, 3).L(1).L(2).L(3)},
      {"MQCFSL n 10, m 3, one short string", cfsl + "STARTDATA 10 3\ndata\nENDDATA\n",
       Image().MQCFH().MQCFSL(56, 3, 10).S("data").Blanks(26 + 2)},
      {"MQCFSL without numbers: padded, one string", cfsl + "STARTDATA\nabcdef\nENDDATA\n",
       Image().MQCFH().MQCFSL(32, 1, 6).S("abcdef").Blanks(2)},
      {"MQCFSL strings back to back over records",
       cfsl + "STARTDATA 3 2\n" + kText + "ab " + kText + "\n" + kText + "cd " + kText + "\nENDDATA\n",
       Image().MQCFH().MQCFSL(32, 2, 3).S("ab cd ").Blanks(2)},
      {"MQCFSL data beyond n x m dropped", cfsl + "STARTDATA 2 2\nabcdefg\nENDDATA\n",
       Image().MQCFH().MQCFSL(28, 2, 2).S("abcd")},
      {"MQCFST string, never padded", cfh + "MQCFST\n@PCF\nSTARTDATA\nQUEUE.A\nENDDATA\n",
       Image().MQCFH().MQCFST(27, 7).S("QUEUE.A")},
      {"MQCFST string with n", cfh + "MQCFST\n@PCF\nSTARTDATA 10\nQUEUE.A\nENDDATA\n",
       Image().MQCFH().MQCFST(30, 10).S("QUEUE.A   ")},
  };
  for (const ComposeCase& c : cases) ExpectComposed(c);
}

// MQRFH data are padded to a multiple of 4 unless NONALIGN is set: "ab=cd" gives 32+8 = 40, or 37
// under NONALIGN. An MQRFH2 folder adds a 4-byte length and its data padded to 4: "<mcd></mcd>" is
// 11 bytes, padded to 12, so 36+16 = 52. STARTDATA 10 with "abcdef" gives 10 padded to 12. A
// section that is no folder after the MQRFH2 is not padded.
TEST(DataSection, NameValueDataOfMQRFHAndMQRFH2) {
  const std::string rfh = kTest + "MQRFH\n@RFH\n";
  const std::string rfh2 = kTest + "MQRFH2\n@RFH2\n";
  const ComposeCase cases[] = {
      {"MQRFH string padded to 4", rfh + "STARTDATA\nab=cd\nENDDATA\n", Image().MQRFH(40).S("ab=cd").Blanks(3)},
      {"MQRFH string under NONALIGN", "OPTIONS\nNONALIGN\n" + rfh + "STARTDATA\nab=cd\nENDDATA\n",
       Image().MQRFH(37).S("ab=cd")},
      {"MQRFH2 folder padded to 12", rfh2 + "STARTDATA\n<mcd></mcd>\nENDDATA\n",
       Image().MQRFH2(36 + 16).L(12).S("<mcd></mcd>").Blanks(1)},
      // The lengths of a folder with n describe the bytes there, padding included.
      {"MQRFH2 folder with n 10", rfh2 + "STARTDATA 10\nabcdef\nENDDATA\n",
       Image().MQRFH2(36 + 16).L(12).S("abcdef").Blanks(4 + 2)},
      {"MQRFH2 folder with n 10 under NONALIGN", "OPTIONS\nNONALIGN\n" + rfh2 + "STARTDATA 10\nabcdef\nENDDATA\n",
       Image().MQRFH2(36 + 14).L(10).S("abcdef").Blanks(4)},
      {"MQRFH2 folder with n 10 and no data", rfh2 + "STARTDATA 10\nENDDATA\n", Image().MQRFH2(36 + 4).L(0)},
      {"MQRFH2 with two folders", rfh2 + "STARTDATA\n<mcd></mcd>\nENDDATA\n@RFH2\nSTARTDATA\nxy\nENDDATA\n",
       Image().MQRFH2(36 + 16 + 8).L(12).S("<mcd></mcd>").Blanks(1).L(4).S("xy").Blanks(2)},
      {"application data after an MQRFH2 folder are not padded",
       rfh2 + "STARTDATA\nab\nENDDATA\nSTARTDATA\ncde\nENDDATA\n",
       Image().MQRFH2(36 + 8).L(4).S("ab").Blanks(2).S("cde")},
  };
  for (const ComposeCase& c : cases) ExpectComposed(c);
}

// After a folder section the MQRFH2 is still open. A STARTDATA that follows without an RFH2 mark
// is application data, and its ENDDATA leaves the MQRFH2 closed and no longer in progress.
TEST(DataSection, OnlyAFolderSectionKeepsTheMQRFH2Open) {
  // ENDDATA reopens the MQRFH2 for a further element unless a section that
  // was no folder came between.
  ASSERT_FALSE(Compose(kTest + "MQRFH2\n@RFH2\nSTARTDATA\nab\nENDDATA\n").ended);
  EXPECT_TRUE(flags.In(StructureKind::MQRFH2));
  ASSERT_FALSE(ReadMore("STARTDATA\ncd\nENDDATA\n").ended);
  EXPECT_FALSE(flags.In(StructureKind::MQRFH2));
  EXPECT_FALSE(flags.rfh2InProgress);
}

// With rfhStrucLengthGiven set, both MQRFH keep StrucLength 32 although each is followed by 4
// padded data bytes. With cfilCountGiven set, the first list keeps Count 0 and StrucLength 20
// while holding one value. The second list, after that section has ended, gets Count 1.
TEST(DataSection, LengthFieldsGivenByKeywordAreKept) {
  // The MQRFH StrucLength flag holds for the rest of the run; the list's
  // Count flag only for its section.
  const RunResult first = Compose(kTest + "MQRFH\n@RFH\n");
  ASSERT_FALSE(first.ended) << first.output;
  dataSection.rfhStrucLengthGiven = true;
  ReadMore("STARTDATA\nab\nENDDATA\nMQRFH\n");
  dataSection.Pending(StructureKind::MQRFH) = true;
  ReadMore("STARTDATA\ncd\nENDDATA\nMQCFH\nMQCFIL\n");
  dataSection.cfilCountGiven = true;
  flags.startDataAllowed = true;
  ReadMore("STARTDATA\n1\nENDDATA\nMQCFH\nMQCFIL\n");
  flags.startDataAllowed = true;
  const RunResult last = ReadMore("STARTDATA\n2\nENDDATA\n");
  EXPECT_FALSE(last.ended) << last.output;
  const std::string expected =
      Image().MQRFH(32).S("ab  ").MQRFH(32).S("cd  ").MQCFH().MQCFIL(20, 0).L(1).MQCFH().MQCFIL(20, 1).L(2);
  EXPECT_EQ(Hex(Message()), Hex(expected));
}

// A file's lines are read as records. Leading blanks and empty lines are skipped and trailing
// blanks dropped, so "ghi  " adds ghi. A file line inside a text span keeps its leading blank. A
// file may include another file, and a carriage return before a line feed is dropped. File lines
// continue an open MQCFIL list: 0 from the record, then 1, 2 and 3 from the file.
TEST(DataSection, IncludedFilesAreDecodedLineByLine) {
  IncludedFiles files;
  files.Write("lines", "abc\n  def\n\n\t\nghi  \n");
  files.Write("xy", "x\ny");
  files.Write("spaced", " 1 \n");
  files.Write("inner", "2\n");
  // Expands to 1, the inner file's 2, then 3 and 4: "1234".
  files.Write("outer", "1" + files.Ref("inner") + "3\n4\n");
  files.Write("crlf", "a\r\nb\r\n");
  files.Write("hex", kHex + "4142" + kHex + "\n");
  files.Write("values", "1 2\n3\n");
  const ComposeCase cases[] = {
      {"a record of one reference: blanks and empty lines before each line skipped",
       kTest + "STARTDATA\n" + files.Ref("lines") + "\nENDDATA\n", "abcdefghi"},
      {"characters before and after the reference, in that order",
       kTest + "STARTDATA\n<" + files.Ref("xy") + ">\nENDDATA\n", "<xy>"},
      {"a reference inside a text span keeps the span's blanks",
       kTest + "STARTDATA\n" + kText + "a " + files.Ref("spaced") + " b" + kText + "\nENDDATA\n", "a  1 b"},
      {"a file that includes a file", kTest + "STARTDATA\n" + files.Ref("outer") + "\nENDDATA\n", "1234"},
      {"the same file twice on one record", kTest + "STARTDATA\n" + files.Ref("xy") + files.Ref("xy") + "\nENDDATA\n",
       "xyxy"},
      {"carriage returns before line feeds dropped", kTest + "STARTDATA\n" + files.Ref("crlf") + "\nENDDATA\n", "ab"},
      {"hex spans in a file", kTest + "STARTDATA\n" + files.Ref("hex") + "\nENDDATA\n", "AB"},
      {"file lines continue an MQCFIL list",
       kTest + "MQCFH\nMQCFIL\n@PCF\nSTARTDATA\n0 " + files.Ref("values") + "\nENDDATA\n",
       Image().MQCFH().MQCFIL(32, 4).L(0).L(1).L(2).L(3)},
  };
  for (const ComposeCase& c : cases) ExpectComposed(c);
}

// At debug level 1 each data record and each included file line prints one Message data line. The
// record x plus the reference is one, the file's two lines make two more, and yz is the fourth.
// STARTDATA 3 keeps only "xab" of the data.
TEST(DataSection, MessageDataLineForEveryRecordAndFileLine) {
  IncludedFiles files;
  files.Write("two", "a\nb\n");
  const RunResult result =
      ReadOnly("OPTIONS\nDEBUGLEVEL 1\n" + kTest + "STARTDATA 3\nx" + files.Ref("two") + "\nyz\nENDDATA\n");
  EXPECT_FALSE(result.ended) << result.output;
  EXPECT_NE(result.output.find("STARTDATA: 3\n"), std::string::npos) << result.output;
  std::size_t count = 0;
  for (std::size_t at = result.output.find("Message data:\t"); at != std::string::npos;
       at = result.output.find("Message data:\t", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 4u) << result.output;  // two records and two file lines
  EXPECT_EQ(Message(), "xab");
}

// Each pair of scripts sits at the buffer's end: the first fits exactly, the
// second needs one byte more and is refused before anything is written.
struct LimitCase {
  const char* name;
  std::string fits;
  std::string past;
};

// Each pair first fits exactly and then needs one byte more. The default buffer takes 32768 bytes,
// and MESSAGELENGTH 10 takes 5+5 but not 5+6. A prefill of 8 fits 8 but not 9. The MQCFSL takes
// 36+24+5×2 = 70. The MQRFH takes 32 plus "a" padded to 4 = 36. Both the MQCFIL and the MQCFSL
// take 36+16+12 = 36+24+4 = 64. The MQRFH2 slot takes 36+4 = 40.
TEST(DataSection, EveryDataWriteStopsAtTheBufferEnd) {
  IncludedFiles files;
  files.Write("fits", std::string(32768, 'f') + "\n");
  files.Write("past", std::string(32769, 'f') + "\n");
  // Prepends an OPTIONS section that sets MESSAGELENGTH to the given capacity.
  const auto Sized = [](int length, const std::string& body) {
    return "OPTIONS\nMESSAGELENGTH " + std::to_string(length) + "\n" + kTest + body;
  };
  const std::string cfh = "MQCFH\n";  // 36 bytes
  const LimitCase cases[] = {
      {"general data in the default buffer", kTest + "STARTDATA\n" + std::string(32768, 'x') + "\n",
       kTest + "STARTDATA\n" + std::string(32769, 'x') + "\n"},
      {"a long line of an included file", kTest + "STARTDATA\n" + files.Ref("fits") + "\n",
       kTest + "STARTDATA\n" + files.Ref("past") + "\n"},
      {"general data over two records", Sized(10, "STARTDATA\n12345\n67890\n"),
       Sized(10, "STARTDATA\n12345\n678901\n")},
      {"the blank prefill", Sized(8, "STARTDATA 8\n"), Sized(8, "STARTDATA 9\n")},
      {"the string list prefill n x m", Sized(70, cfh + "MQCFSL\n@PCF\nSTARTDATA 5 2\n"),
       Sized(69, cfh + "MQCFSL\n@PCF\nSTARTDATA 5 2\n")},
      {"the padding at ENDDATA", Sized(36, "MQRFH\n@RFH\nSTARTDATA\na\nENDDATA\n"),
       Sized(35, "MQRFH\n@RFH\nSTARTDATA\na\nENDDATA\n")},
      {"an integer list", Sized(64, cfh + "MQCFIL\n@PCF\nSTARTDATA\n1 2 3\n"),
       Sized(63, cfh + "MQCFIL\n@PCF\nSTARTDATA\n1 2 3\n")},
      {"an integer list with n", Sized(64, cfh + "MQCFIL\n@PCF\nSTARTDATA 3\n1\n"),
       Sized(63, cfh + "MQCFIL\n@PCF\nSTARTDATA 3\n1\n")},
      {"a string list", Sized(64, cfh + "MQCFSL\n@PCF\nSTARTDATA\nabcd\n"),
       Sized(63, cfh + "MQCFSL\n@PCF\nSTARTDATA\nabcd\n")},
      {"the MQRFH2 NameValueLength slot", Sized(40, "MQRFH2\n@RFH2\nSTARTDATA\n"),
       Sized(39, "MQRFH2\n@RFH2\nSTARTDATA\n")},
  };
  for (const LimitCase& c : cases) {
    const RunResult fits = Compose(c.fits);
    EXPECT_FALSE(fits.ended) << c.name << ": " << fits.output;
    const RunResult past = Compose(c.past);
    EXPECT_TRUE(past.ended) << c.name;
    EXPECT_EQ(past.status, 1) << c.name;
    // The refusal prints only the buffer message and the verdict, so nothing earlier in the script
    // printed output.
    EXPECT_EQ(past.output, std::string(kBufferExceeded) + kFailure) << c.name;
  }
}

// MESSAGELENGTH 40000 raises the capacity past the 32769 data bytes. The message is then 40000
// bytes long: the data followed by zeros.
TEST(DataSection, MessageLengthMakesRoomForLongData) {
  const RunResult result =
      ReadOnly("OPTIONS\nMESSAGELENGTH 40000\n" + kTest + "STARTDATA\n" + std::string(32769, 'x') + "\nENDDATA\n");
  EXPECT_FALSE(result.ended) << result.output;
  EXPECT_EQ(Message(), std::string(32769, 'x') + std::string(40000 - 32769, '\0'));
}

struct RefusalCase {
  const char* name;
  std::string script;
  std::string output;  // everything printed, verdict included
};

TEST(DataSection, BadNumbersValuesAndFilesAreRefused) {
  IncludedFiles files;
  files.Write("self", "a" + files.Ref("self") + "\n");
  files.Write("ping", files.Ref("pong") + "\n");
  files.Write("pong", files.Ref("ping") + "\n");
  // A chain of files, each including the next: 33 deep is one too many.
  for (int i = 0; i <= 32; ++i) {
    // deep0 to deep31 each reference the next file, and deep32 holds the data; starting at deep0
    // makes 33 files deep.
    files.Write("deep" + std::to_string(i), i < 32 ? files.Ref("deep" + std::to_string(i + 1)) + "\n" : "end\n");
  }
  const std::string dir = files.dir();
  // Data from included files are bounded by the buffer's 32768 bytes, dropped
  // or not: one file over it, and one that gets over it through another.
  files.Write("big", std::string(32769, 'b') + "\n");
  // Nine references to a 4096-byte file bring 36864 bytes, past 32768, although STARTDATA 4 keeps
  // only 4 of them; eight would bring exactly 32768.
  files.Write("part", std::string(4096, 'p') + "\n");
  std::string parts;
  for (int i = 0; i < 9; ++i) parts += files.Ref("part") + "\n";
  files.Write("parts", parts);
  const char* tooMuch = "holds more data than the message buffer can take (32768 bytes)";
  const std::string cfil = kTest + "MQCFH\nMQCFIL\n@PCF\nSTARTDATA\n";
  const std::string cfsl = kTest + "MQCFH\nMQCFSL\n@PCF\n";
  // Builds the report for a file: its path, the reason, a blank line and the failure verdict.
  const auto File = [](const std::string& path, const char* reason) {
    return "\nThe file, " + path + ", " + reason + "\n\n" + kFailure;
  };
  // Each refusal ends the run with status 1 and prints only its message and the verdict. The
  // directory itself is a file that cannot be read, and /dev/null is not a regular file. A file
  // delimiter opened in the FORMAT value stays open into the data, so hello becomes the unclosed
  // reference.
  const RefusalCase cases[] = {
      {"negative n", kTest + "STARTDATA -1\n",
       std::string("\nThe STARTDATA length, -1, must not be negative\n") + kFailure},
      {"string count 0", cfsl + "STARTDATA 4 0\n",
       std::string("\nThe STARTDATA string count, 0, must be at least 1\n") + kFailure},
      {"negative string count", cfsl + "STARTDATA 4 -2\n",
       std::string("\nThe STARTDATA string count, -2, must be at least 1\n") + kFailure},
      {"MQCFIL value that is no number", cfil + "1 x\n", std::string("Invalid values input to MQCFIL") + kFailure},
      {"MQCFIL number followed by a letter", cfil + "12a\n", std::string("Invalid values input to MQCFIL") + kFailure},
      {"MQCFIL sign without digits", cfil + "1 - 2\n", std::string("Invalid values input to MQCFIL") + kFailure},
      {"missing file", kTest + "STARTDATA\n" + files.Ref("nosuch") + "\n",
       File(files.Path("nosuch"), "could not be opened")},
      {"a file that includes itself", kTest + "STARTDATA\n" + files.Ref("self") + "\n",
       File(files.Path("self"), "includes itself")},
      {"two files that include each other", kTest + "STARTDATA\n" + files.Ref("ping") + "\n",
       File(files.Path("ping"), "includes itself")},
      {"includes nested 33 deep", kTest + "STARTDATA\n" + files.Ref("deep0") + "\n",
       File(files.Path("deep32"), "is included more than 32 files deep")},
      {"a file that cannot be read", kTest + "STARTDATA\n" + kFile + dir + kFile + "\n",
       File(dir, "could not be read")},
      {"a file with more data than the buffer takes", kTest + "STARTDATA 4\n" + files.Ref("big") + "\n",
       File(files.Path("big"), tooMuch)},
      {"a file whose included files bring more than the buffer takes",
       kTest + "STARTDATA 4\n" + files.Ref("parts") + "\n", File(files.Path("parts"), tooMuch)},
      {"a device", kTest + "STARTDATA\n" + kFile + "/dev/null" + kFile + "\n",
       File("/dev/null", "is not a regular file")},
      {"a file reference still open at ENDDATA", kTest + "STARTDATA\nab" + kFile + "t/noclose\nENDDATA\n",
       "\nThe file reference, t/noclose, is not closed by a file delimiter\n\n" + std::string(kFailure)},
      {"a file delimiter left open by a field value", kTest + "FORMAT " + kFile + "MQSTR\nSTARTDATA\nhello\nENDDATA\n",
       "\nThe file reference, hello, is not closed by a file delimiter\n\n" + std::string(kFailure)},
  };
  for (const RefusalCase& c : cases) {
    const RunResult result = Compose(c.script);
    EXPECT_TRUE(result.ended) << c.name;
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
  }
  // One file fewer in the chain is accepted.
  const RunResult deepest = ReadOnly(kTest + "STARTDATA\n" + files.Ref("deep1") + "\nENDDATA\n");
  EXPECT_FALSE(deepest.ended) << deepest.output;
  EXPECT_EQ(Message(), "end");
}

}  // namespace
}  // namespace vexa
