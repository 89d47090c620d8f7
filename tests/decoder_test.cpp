// The value decoder: keyword values, data records, spans across values, the
// decoding errors, the value-present test, the integer conversion and
// included files.
#include "compose/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compose/arena.h"
#include "compose/included_file.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::FreshRun;
using testing::Observe;
using testing::RunResult;

using testing::kFailure;

// Clears all three delimiter fields to kDelimiterField zero bytes before copying, so a short
// delimiter set after a longer one leaves no bytes of the old one behind. Each argument, with its
// terminator, has to fit in the field.
void SetDelimiters(const char* hex, const char* text, const char* file) {
  std::memset(decode.sDelimiter, 0, kDelimiterField);
  std::memset(decode.sTextDelimiter, 0, kDelimiterField);
  std::memset(decode.sFileDelimiter, 0, kDelimiterField);
  std::strcpy(decode.sDelimiter, hex);
  std::strcpy(decode.sTextDelimiter, text);
  std::strcpy(decode.sFileDelimiter, file);
}

// Decodes one keyword value that starts at the record's first character.
std::string Value(std::string_view record) {
  // Preparing with 0 leaves no value present (see the present test), so every decode starts from
  // an empty area.
  PrepareValueArea(0);
  const std::int32_t n = DecodeValue(record, 0, kPutMode);
  // The string is built from exactly n bytes, so zero bytes decoded from hex, as in "0011", are
  // kept rather than ending the string.
  return std::string(reinterpret_cast<const char*>(decode.valueArea), static_cast<std::size_t>(n));
}

// Decodes one data record's content; a closed file reference shows as
// "<file:NAME>" and the record is resumed after it.
std::string Data(std::string_view content) {
  // Called once per record, and not again when decoding resumes after a file reference.
  BeginDataRecord();
  // DecodeData writes each piece from the start of this buffer, so each piece is appended to
  // decoded before the next call reuses it.
  std::vector<std::uint8_t> out(content.size() + 1);
  std::string decoded;
  std::size_t from = 0;
  for (;;) {
    const DataDecodeResult r = DecodeData(content, from, out.data(), kPutMode);
    decoded.append(reinterpret_cast<const char*>(out.data()), r.written);
    // A call without a file reference has run to the end of the content, where next equals its
    // size.
    if (!r.fileReference) break;
    decoded += "<file:" + r.fileName + ">";
    // next points just past the closing file delimiter. In "xy\x03f\x03…" that is 5.
    from = r.next;
  }
  return decoded;
}

class DecoderTest : public ::testing::Test {
 protected:
  // An unexpected end of the run fails the test instead of ending the process.
  void SetUp() override {
    SetProcessEnd(testing::ThrowRunEnded);
    // Each test starts from a fresh run, because delimiters, open spans and lengths stay in shared
    // state between calls.
    FreshRun();
  }
  void TearDown() override { SetProcessEnd(nullptr); }
};

// ------------------------------------------------------------ keyword values

TEST_F(DecoderTest, KeywordValues) {
  struct Case {
    const char* name;
    const char* hex;
    const char* text;
    const char* file;
    std::string record;
    std::string expected;
  };
  // Trace of the last case: with hex "++" and text "+", the first "+" opens a text span and the
  // second closes it. "41" is then plain, and the last two "+" open and close an empty span, which
  // gives "41".
  const Case cases[] = {
      {"hex span", "\x01", "\x02", "\x03",
       "\x01"
       "4D51535452202020"
       "\x01",
       "MQSTR   "},
      {"hex digits in either case", "\x01", "\x02", "\x03",
       "\x01"
       "4d514D51"
       "\x01",
       "MQMQ"},
      {"text span keeps blanks", "\x01", "'", "\x03", "'A B'", "A B"},
      {"blank ends a plain value", "\x01", "'", "\x03", "A B", "A"},
      {"leading blanks and tabs skipped", "\x01", "\x02", "\x03", "\t\t5", "5"},
      {"a tab ends a value inside a text span", "\x01", "'", "\x03", "'A\tB'", "A"},
      {"a line end ends a value", "\x01", "\x02", "\x03", "AB\nCD", "AB"},
      {"hex inside text", "++", "'", "\x03", "'AB++43++'", "ABC"},
      {"multi-byte hex and text delimiters", "++", "''", "\x03", "''MQ  ''++4D51++", "MQ  MQ"},
      {"file delimiters are removed", "\x01", "\x02", "\x03", "\x03NAME\x03", "NAME"},
      {"text span between file delimiters", "\x01", "'", "==", "==A'B C'==", "AB C"},
      {"help example, text", "\x01", "'", "\x03", "'MQHWIH  '", "MQHWIH  "},
      {"help example, hex", "++", "\x02", "\x03", "++4D51485749482020++", "MQHWIH  "},
      // In a keyword value the reader tests the text delimiter before the hex one.
      {"text delimiter tried before hex", "++", "+", "\x03", "++41++", "41"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh run, because a span left open by one value carries into the next.
    FreshRun();
    SetDelimiters(c.hex, c.text, c.file);
    EXPECT_EQ(Value(c.record), c.expected) << c.name;
  }
}

TEST_F(DecoderTest, ReadValueStopsOnTheCharacterThatEndedTheValue) {
  const std::string record = "FORMAT  ABC DEF";
  std::size_t position = 6;
  PrepareValueArea(0);
  // Starting at 6, the blanks at 6 and 7 are skipped and "ABC" fills 8 to 10. Reading stops at the
  // blank at 11 and returns the 3 bytes written.
  EXPECT_EQ(ReadValue(record, position, kPutMode), 3);
  EXPECT_EQ(position, 11u);
}

TEST_F(DecoderTest, SpansLeftOpenContinueInTheNextValue) {
  SetDelimiters("++", "'", "\x03");
  EXPECT_EQ(Value("'A B"), "A B");
  EXPECT_TRUE(decode.text);
  EXPECT_EQ(Value("C D'"), "C D");
  EXPECT_FALSE(decode.text);

  // "++41" gives 0x41 and leaves the hex span open. The lone "4" is held as a pending nibble, and
  // "2++" pairs with it to make 0x42 and closes the span.
  EXPECT_EQ(Value("++41"), "A");
  EXPECT_TRUE(decode.hex);
  EXPECT_EQ(Value("4"), "");  // a nibble waits for its partner
  EXPECT_EQ(Value("2++"), "B");
  EXPECT_FALSE(decode.hex || decode.nibblePending);
}

TEST_F(DecoderTest, HexBytesOfKeywordValuesCountInStructureLength) {
  // Four bytes are written here ("AB" plus 0x41 0x42), yet the length grows only by two, from 364
  // to 366.
  composition.structureLength = 364;
  Value(
      "AB\x01"
      "4142"
      "\x01");
  EXPECT_EQ(composition.structureLength, 366) << "only bytes written by the character step count";
}

TEST_F(DecoderTest, ValuePresentTest) {
  PrepareValueArea(0);
  EXPECT_FALSE(ValuePresent());
  Value(
      "\x01"
      "0011"
      "\x01");
  EXPECT_EQ(decode.valueArea[0], 0);
  EXPECT_TRUE(ValuePresent()) << "a hex value whose first byte is zero is present";
  // TakePresentValue returns the flag and clears it, so a second call finds nothing.
  EXPECT_TRUE(TakePresentValue());
  EXPECT_FALSE(decode.valuePresent);
  EXPECT_FALSE(TakePresentValue());
  PrepareValueArea(3);
  EXPECT_TRUE(ValuePresent()) << "a blank-prepared area is always present";
}

TEST_F(DecoderTest, ValueAreaHoldsSixHundredBytes) {
  // 600 plain characters fit, and 1200 hex digits make 600 bytes of 0xAA.
  EXPECT_EQ(Value(std::string(600, 'x')), std::string(600, 'x'));
  const std::string hex600 = "\x01" + std::string(1200, 'A') + "\x01";
  EXPECT_EQ(Value(hex600), std::string(600, '\xAA'));

  // Each record decodes to 601 bytes: 601 plain characters, 1202 hex digits, or 300 blanks plus
  // 301 letters inside a text span. The last shows that blanks inside a text span count toward the
  // limit.
  const std::string tooLong[] = {std::string(601, 'x'), "\x01" + std::string(1202, 'A') + "\x01",
                                 "'" + std::string(300, ' ') + std::string(301, 'y') + "'"};
  for (const std::string& record : tooLong) {
    FreshRun();
    SetDelimiters("\x01", "'", "\x03");
    // Observe runs the call and records whether the run ended, with its status and output.
    const RunResult r = Observe([&] { Value(record); });
    EXPECT_TRUE(r.ended) << record.size();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, std::string("Input file in error -- a value decodes to more than 600 bytes") + kFailure);
  }
}

// ------------------------------------------------------------- data records

TEST_F(DecoderTest, DataRecords) {
  struct Case {
    const char* name;
    const char* hex;
    const char* text;
    const char* file;
    std::string content;
    std::string expected;
  };
  // Trace of "shared first bytes": "a", then "#!" opens text and "b c" is kept, and "#!" closes
  // it. "##" opens hex, where 4142 gives "AB", and the next "##" closes it. "#=n#=" is a file
  // reference, and the last "#" matches no whole delimiter, so it stays plain.
  const Case cases[] = {
      {"leading blanks dropped, inner kept", "\x01", "\x02", "\x03", "   abc  d", "abc  d"},
      {"leading tabs dropped", "\x01", "\x02", "\x03", "\t \tx\ty", "x\ty"},
      {"text span keeps leading blanks", "\x01", "'", "\x03", "'  abc  '", "  abc  "},
      {"hex span", "\x01", "\x02", "\x03",
       "\x01"
       "00414243ff"
       "\x01",
       std::string("\0ABC\xff", 5)},
      {"hex inside text", "++", "'", "\x03", "' A++42++C '", " ABC "},
      {"file reference", "\x01", "\x02", "==", "ab==in.dat==cd", "ab<file:in.dat>cd"},
      {"file name keeps blanks", "\x01", "\x02", "==", "==my file==", "<file:my file>"},
      {"file reference inside a text span", "\x01", "'", "==", "' x ==f== y '", " x <file:f> y "},
      {"two file references", "\x01", "\x02", "\x03",
       "\x03"
       "a\x03"
       "-\x03"
       "b\x03",
       "<file:a>-<file:b>"},
      {"shared first bytes", "##", "#!", "#=", "a#!b c#!##4142###=n#=#", "ab cAB<file:n>#"},
      // Plain text tries the file delimiter before the hex one...
      {"plain: file before hex", "++", "'", "+", "a++b", "a<file:>b"},
      // ...a text span tries the hex delimiter first.
      {"text span: hex before file", "+", "'", "++", "'a++b'", "ab"},
  };
  for (const Case& c : cases) {
    FreshRun();
    SetDelimiters(c.hex, c.text, c.file);
    EXPECT_EQ(Data(c.content), c.expected) << c.name;
  }
}

TEST_F(DecoderTest, DataSpansCarryOverToTheNextRecord) {
  SetDelimiters("\x01", "'", "\x03");
  // The hex span is left open at the end of the record. In the next record "434" gives 0x43 and
  // keeps a pending "4", which "4\x01" completes to 0x44 before the span closes.
  EXPECT_EQ(Data("\x01"
                 "4142"),
            "AB");
  EXPECT_EQ(Data("434"), "C");
  // Hex digits do not end the blank squeeze: only a plain character does.
  EXPECT_EQ(Data("4\x01"
                 "  z"),
            "Dz");

  // The text span stays open into "  b'", so its blanks are kept. After it closes, the blanks in "
  // c" are dropped again.
  EXPECT_EQ(Data("'  a"), "  a");
  EXPECT_EQ(Data("  b'"), "  b") << "a record that starts inside a text span keeps its blanks";
  EXPECT_EQ(Data("  c"), "c");

  // An unclosed file reference writes nothing and keeps its name. The next record adds "name", so
  // the reference reads "longname".
  EXPECT_EQ(Data("\x03"
                 "long"),
            "");
  EXPECT_EQ(Data("name\x03"
                 "!"),
            "<file:longname>!");
}

TEST_F(DecoderTest, EndOfDataClosesTheTextSpanButNotTheHexSpan) {
  SetDelimiters("++", "'", "==");
  EXPECT_EQ(Data("'a ++41"), "a A");
  // After the reset, "42" still decodes as hex to 'B' and "++" closes the span. The blank after it
  // is dropped as a leading blank, which gives "Bb c".
  ResetSpansAtEndData();
  EXPECT_FALSE(decode.text);
  EXPECT_FALSE(decode.valuePresent);
  EXPECT_TRUE(decode.hex);
  EXPECT_EQ(Data("42++ b c"), "Bb c");
}

TEST_F(DecoderTest, DataDecodeReportsWhereToResumeAndCountsBytes) {
  const std::string content =
      "xy\x03"
      "f\x03"
      "\x01"
      "41\x01";
  std::uint8_t out[16];
  composition.structureLength = 0;
  BeginDataRecord();
  // The first call stops after the reference "f": "xy" is written, and the file delimiters at 2
  // and 4 put the resume point at 5.
  DataDecodeResult r = DecodeData(content, 0, out, kPutMode);
  EXPECT_TRUE(r.fileReference);
  EXPECT_EQ(r.written, 2u);
  EXPECT_EQ(r.next, 5u);
  EXPECT_EQ(r.fileName, "f");
  r = DecodeData(content, r.next, out, kPutMode);
  EXPECT_FALSE(r.fileReference);
  EXPECT_EQ(r.written, 1u);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(r.next, content.size());
  // The length counts "xy" and "A", three bytes. The file name adds nothing.
  EXPECT_EQ(composition.structureLength, 3);
}

TEST_F(DecoderTest, LongHexDataDecodesByteForByte) {
  std::string content = "\x01";
  std::string expected;
  // Digit case alternates per pair, and byte values cycle 0 to 255 sixteen times. This gives 4096
  // bytes, well past the 600-byte limit on keyword values.
  for (int i = 0; i < 4096; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, (i & 1) ? "%02x" : "%02X", i & 0xFF);
    content += pair;
    expected += static_cast<char>(i & 0xFF);
  }
  content += "\x01";
  EXPECT_EQ(Data(content), expected);
  EXPECT_TRUE(decode.valuePresent);
}

// ------------------------------------------------------------------ errors

TEST_F(DecoderTest, DecodingErrorsEndTheRun) {
  struct Case {
    const char* name;
    bool data;  // a data record, else a keyword value
    std::string input;
    std::string message;
  };
  const std::string combination = "Incorrect combination of special characters";
  const std::string odd = "Input file contains hexadecimal string with an odd number of nibbles";
  const std::string conversion = "Input file in error on hexadecimal conversion";
  const Case cases[] = {
      {"not a hex digit", false, "++4G++", conversion},
      {"odd nibbles", false, "++4D5++", odd},
      {"text inside hex", false, "++41'B'++", combination},
      {"hex inside a file reference", false, "==A++41++==", combination},
      {"blank in a hex span", true, "++41 42++", conversion},
      {"blank in a hex span within text", false, "'++41 42++'", conversion},
      {"file delimiter in a hex span", true, "++41==x==++", combination},
      {"text delimiter in a file reference", true, "==a'b'==", combination},
      {"hex delimiter in a file reference", true, "==a++41++==", combination},
      {"odd nibbles in data", true, "++123++", odd},
  };
  for (const Case& c : cases) {
    // At debug level 2 the message is held back and only kFailure is printed. The status is 1 at
    // both levels.
    for (int level : {0, 2}) {
      FreshRun();
      run.debugLevel = level;
      SetDelimiters("++", "'", "==");
      // Both branches are cast to void so the conditional expression has one type.
      const RunResult r = Observe([&] { c.data ? (void)Data(c.input) : (void)Value(c.input); });
      EXPECT_TRUE(r.ended) << c.name;
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.output, (level < 2 ? c.message : "") + kFailure) << c.name << " at level " << level;
    }
  }
}

// ------------------------------------------------------ integer conversion

TEST(IntegerConversion, Cases) {
  struct Case {
    std::string_view text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"42", 42},
      {"  \t\n 7", 7},
      {"-17abc", -17},
      {"+5", 5},
      {"273abc", 273},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"--5", 0},
      {"+-3", 0},
      {"4 2", 4},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"000000000000000000000000012", 12},
      {"99999999999999999999999999999", 2147483647},
      {"-99999999999999999999999999999", -2147483647 - 1},
      {std::string_view("5\0"
                        "9",
                        3),
       5},
  };
  // Leading blanks, tabs and line ends are skipped, and one sign is taken. Digits then run to the
  // first non-digit, so "4 2" gives 4 and the NUL in "5\0009" stops at 5. Results are clamped to
  // the int32 range, and leading zeros do not count toward overflow.
  for (const Case& c : cases) EXPECT_EQ(ToInteger(c.text), c.expected) << '"' << c.text << '"';
}

// ----------------------------------------------------------- included files

// The included file's text as the one reader hands it on, line by line.
std::string Loaded(const std::string& path) {
  std::string text;
  // The callback gets each line and whether it ended with a line end. Adding '\n' only for ended
  // lines rebuilds the text without inventing a final line end.
  ReadIncludedFile(path, kPutMode, [&text](std::string_view line, bool terminated) {
    text.append(line);
    if (terminated) text += '\n';
  });
  return text;
}

void Load(const std::string& path) {
  // Lines are thrown away. This is used only to reach the open and read failures.
  ReadIncludedFile(path, kPutMode, [](std::string_view, bool) {});
}

class IncludedFileTest : public DecoderTest {
 protected:
  // The file sits in the test temporary folder and is removed after each test.
  std::string path_ = ::testing::TempDir() + "vexa_included_file.txt";
  void TearDown() override { std::remove(path_.c_str()); }
  void Write(const std::string& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

TEST_F(IncludedFileTest, ReadsWholeFileAsText) {
  // A CR LF pair split over two 4096-byte pieces still becomes one line feed.
  std::string bytes = std::string(4095, 'a') + "\r\n" + "b\r\r\nc\r" + std::string(5000, 'd');
  // Only a CR directly before an LF is dropped, even when the pair straddles the 4096-byte
  // boundary. Lone CRs, as in "b\r\r\nc\r", stay, and the trailing 'd's end without a line end, so
  // no '\n' is added.
  Write(bytes);
  const std::string expected = std::string(4095, 'a') + "\n" + "b\r\nc\r" + std::string(5000, 'd');
  EXPECT_EQ(Loaded(path_), expected);

  // Exactly one 4096-byte piece with no line end, then an empty file: both come back unchanged.
  Write(std::string(4096, 'e'));
  EXPECT_EQ(Loaded(path_), std::string(4096, 'e'));
  Write("");
  EXPECT_EQ(Loaded(path_), "");
}

TEST_F(IncludedFileTest, AFileThatCannotBeOpenedEndsTheRunAtEveryLevel) {
  for (int level : {0, 1, 2}) {
    FreshRun();
    run.debugLevel = level;
    const RunResult r = Observe([] { Load("/nonexistent/dir/in.dat"); });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.status, 1);
    // Unlike decoding errors, this message is printed at every debug level, including 2.
    EXPECT_EQ(r.output, std::string("\nThe file, /nonexistent/dir/in.dat, could not be opened\n\n") + kFailure)
        << "level " << level;
  }
}

TEST_F(IncludedFileTest, AFolderIsRefusedNotTakenAsEmpty) {
  const std::string folder = ::testing::TempDir();
  const RunResult r = Observe([&] { Load(folder); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
  // A folder is reported as unreadable, with "could not be read" rather than "could not be
  // opened". It is not loaded as empty text.
  EXPECT_EQ(r.output, "\nThe file, " + folder + ", could not be read\n\n" + kFailure);
}

}  // namespace
}  // namespace vexa
