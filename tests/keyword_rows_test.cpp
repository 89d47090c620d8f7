// Keyword rows beyond a plain field: keywords without a value, fields at the
// remembered RFH2 position or behind the structure, echoes in hexadecimal,
// as a label or none, given flags that need a value, and the effects the
// routine applies (character set, announced data, element position, fixed
// message length); what the reader does with a row's grammar; and the table
// checks for these rows.
#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "base/run_context.h"
#include "compose/arena.h"
#include "headers/keyword_set.h"
#include "run/reader.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::FreshRun;
using testing::Observe;
using testing::RunResult;

// Targets of the STRUCLENGTH and NAMEVALUELENGTH rows' given pairs; the tests show each turns true
// only when its keyword comes with a value.
bool strucLengthGiven = false;
bool elementLengthGiven = false;

// Rows such as the MQRFH2 and PCF sets have, over an MQRFH2.
constexpr KeywordEntry kRows[] = {
    {.keyword = "CODEDCHARSETID",
     .offset = offsetof(MQRFH2, CodedCharSetId),
     .width = 4,
     .conversion = Conversion::Integer,
     .echo = "T CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "STRUCLENGTH",
     .offset = offsetof(MQRFH2, StrucLength),
     .width = 4,
     .conversion = Conversion::Integer,
     .echo = "T StrucLength: %i\n",
     .effects = Effect::FixesMessageLength,
     .given = {&strucLengthGiven, true}},
    {.keyword = "INITIAL",
     .offset = offsetof(MQRFH2, Format),
     .width = 1,
     .conversion = Conversion::SingleCharacter,
     .echo = "T Initial: %i\n"},
    {.keyword = "LETTER",
     .offset = offsetof(MQRFH2, Format) + 1,
     .width = 1,
     .conversion = Conversion::BlankPadded,
     .echo = "T Letter: %s\n"},
    {.keyword = "NAMEVALUELENGTH",
     .width = 4,
     .conversion = Conversion::Integer,
     .echo = "T NameValueLength: %i\n",
     .place = Place::ElementPosition,
     .effects = Effect::AdvancesElement,
     .given = {&elementLengthGiven, true}},
    {.keyword = "NAMEVALUEDATA",
     .offset = 4,
     .width = 4,
     .echo = "T NameValueData: %x\n",
     .place = Place::ElementPosition,
     .effects = Effect::StartsElement | Effect::AnnouncesData,
     .grammar = Grammar::OnlyStartData},
    {.keyword = "OPTIONS", .echo = "T Options:\n", .effects = Effect::AnnouncesData},
    {.keyword = "STRINGS", .grammar = Grammar::AllowsStartData},
    {.keyword = "VALUES",
     .width = 8,
     .echo = "T Values: %s\n",
     .place = Place::AfterStructure,
     .grammar = Grammar::AllowsStartData},
};
// Being a static_assert, a row in kRows that breaks the MQRFH2 table checks stops the build rather
// than a test.
static_assert(TableWellFormed(kRows, StructureKind::MQRFH2));

// Each test's header begins at buffer byte 8, so absolute positions are kAt plus a field offset;
// the first element behind the header, for instance, is at 8 + kSize.
constexpr std::int32_t kAt = 8;  // where the MQRFH2 lies
constexpr std::int32_t kSize = sizeof(MQRFH2);

class KeywordRows : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProcessEnd(testing::ThrowRunEnded);
    FreshRun();
    // These flags live at namespace scope and outlive a test, so they are cleared before each one.
    strucLengthGiven = false;
    elementLengthGiven = false;
    // StartStructure places the header at the write position, so the position must be set first.
    composition.writePosition = kAt;
    StartStructure(StructureKind::MQRFH2, kPutMode);
    run.debugLevel = 1;
  }
  void TearDown() override { SetProcessEnd(nullptr); }

  // Applies the record; answers the row's keyword ("" for none) and what it printed.
  std::string Apply(std::string_view record, std::string* printed = nullptr) {
    std::string out;
    const KeywordEntry* entry = nullptr;
    {
      OutputCapture capture(out);
      entry = ApplyKeywordRecord(kRows, StructureKind::MQRFH2, record, kPutMode);
    }
    if (printed != nullptr) *printed = out;
    // A null entry means no row took the record, as with VALUE, which is shorter than VALUES.
    return entry != nullptr ? std::string(entry->keyword) : "";
  }
  std::int32_t Long(std::int64_t offset) { return LoadLong(composition.messageBuffer.get() + offset); }
  std::uint8_t* Header() { return CurrentStructure(StructureKind::MQRFH2); }
};

TEST_F(KeywordRows, ACharacterSetAndSingleCharacters) {
  std::string out;
  EXPECT_EQ(Apply("CODEDCHARSETID 850", &out), "CODEDCHARSETID");
  EXPECT_EQ(LoadLong(Header() + offsetof(MQRFH2, CodedCharSetId)), 850);
  EXPECT_EQ(composition.currentCharacterSet, 850);
  EXPECT_EQ(out, "T CodedCharSetId: 850\n");
  Apply("CODEDCHARSETID");
  EXPECT_EQ(composition.currentCharacterSet, 850) << "no value, no change";

  // A single-character row keeps only the first character, C, and its %i echo prints that
  // character's code, 67.
  Apply("INITIAL CONTINUE", &out);
  EXPECT_EQ(Header()[offsetof(MQRFH2, Format)], 'C');
  EXPECT_EQ(out, "T Initial: 67\n");
  // Between the 0x01 marks the value is hexadecimal: C3 is the byte 0xC3, echoed as a signed
  // value, 195 - 256 = -61.
  Apply(
      "INITIAL \x01"
      "C3\x01",
      &out);
  EXPECT_EQ(out, "T Initial: -61\n");
  // A blank-padded one-byte row keeps the E of EN; with no value the byte becomes a blank.
  Apply("LETTER EN", &out);
  EXPECT_EQ(Header()[offsetof(MQRFH2, Format) + 1], 'E');
  EXPECT_EQ(out, "T Letter: E\n");
  Apply("LETTER", &out);
  EXPECT_EQ(Header()[offsetof(MQRFH2, Format) + 1], ' ') << "an empty value stores a blank";
}

TEST_F(KeywordRows, AFieldThatFixesTheMessageLengthAndIsGivenOnlyWithAValue) {
  // With no value the row still fixes the message length, but the header keeps its default
  // StrucLength, the length stays 100 and the given flag stays clear.
  composition.messageLength = 100;
  Apply("STRUCLENGTH");
  EXPECT_FALSE(strucLengthGiven);
  EXPECT_TRUE(composition.fixedLength);
  EXPECT_EQ(composition.messageLength, 100) << "the default StrucLength adds nothing";

  FreshRun();
  composition.writePosition = kAt;
  StartStructure(StructureKind::MQRFH2, kPutMode);
  composition.messageLength = 100;
  Apply("STRUCLENGTH 48");
  EXPECT_TRUE(strucLengthGiven);
  EXPECT_EQ(LoadLong(Header() + offsetof(MQRFH2, StrucLength)), 48);
  // The message grows by how much the given StrucLength exceeds the structure's size: 100 + 48 -
  // kSize.
  EXPECT_EQ(composition.messageLength, 100 + 48 - kSize);
  Apply("STRUCLENGTH 60");
  EXPECT_EQ(composition.messageLength, 100 + 48 - kSize) << "once fixed, it stays";
}

TEST_F(KeywordRows, TheElementPositionMovesBeforeTheValueIsStoredThere) {
  std::string out;
  // No element yet: the first length field lies behind the header.
  Apply("NAMEVALUELENGTH 12", &out);
  // The element position moves first, to kAt + kSize, and the 4-byte value is then stored at
  // offset 0 of that element.
  EXPECT_EQ(composition.rfh2Position, kAt + kSize);
  EXPECT_EQ(Long(kAt + kSize), 12);
  EXPECT_TRUE(elementLengthGiven);
  EXPECT_EQ(out, "T NameValueLength: 12\n");
  // An element position already there stays, unless a header was begun since:
  // then its first element lies behind it, wherever the last element of an
  // earlier header ended, and the keyword given again stays there.
  composition.rfh2Position = 100;
  Apply("NAMEVALUELENGTH 7");
  EXPECT_EQ(composition.rfh2Position, 100);
  EXPECT_EQ(Long(100), 7);
  // A second header at 300, with rfh2NewHeader set, puts the next element at 300 + kSize.
  composition.writePosition = 300;
  StartStructure(StructureKind::MQRFH2, kPutMode);
  composition.rfh2NewHeader = true;
  // A known pattern there shows that a keyword without a value moves the position but writes
  // nothing.
  StoreLong(composition.messageBuffer.get() + 300 + kSize, 0x5A5A5A5A);
  Apply("NAMEVALUELENGTH");
  EXPECT_EQ(composition.rfh2Position, 300 + kSize) << "moved without a value too";
  EXPECT_EQ(Long(300 + kSize), 0x5A5A5A5A) << "nothing stored";
  // The position has already moved for this header, so the value lands in the same element.
  Apply("NAMEVALUELENGTH 9");
  EXPECT_EQ(composition.rfh2Position, 300 + kSize) << "given again for the same element";
  EXPECT_EQ(Long(300 + kSize), 9);
}

TEST_F(KeywordRows, AKeywordWithoutAValueStartsAnElementAndAnnouncesData) {
  // StartsElement sets the element position to the write position, 200; the %x echo then reads the
  // field 4 bytes into it, at 204.
  composition.writePosition = 200;
  StoreLong(composition.messageBuffer.get() + 204, 0xABCD);
  std::string out;
  // The 0x01-marked zz is not valid hexadecimal, yet the run goes on, because this row has no
  // conversion to apply.
  EXPECT_EQ(Apply("NAMEVALUEDATA \x01zz\x01", &out), "NAMEVALUEDATA") << "its value is never decoded";
  EXPECT_EQ(composition.rfh2Position, 200);
  EXPECT_TRUE(dataSection.Pending(StructureKind::MQRFH2));
  EXPECT_EQ(out, "T NameValueData: abcd\n");
}

TEST_F(KeywordRows, EchoesAsALabelOrOfTheBytesBehindTheStructureOrNone) {
  std::string out;
  // OPTIONS echoes a label with no conversion and, like NAMEVALUEDATA, announces data.
  Apply("OPTIONS", &out);
  EXPECT_EQ(out, "T Options:\n");
  EXPECT_TRUE(dataSection.Pending(StructureKind::MQRFH2));
  Apply("STRINGS", &out);
  EXPECT_EQ(out, "");
  // VALUES reads the 8 bytes behind the header as text; the echo stops at the zero byte, so zz is
  // not printed.
  std::memcpy(composition.messageBuffer.get() + kAt + kSize, "1234\0zz", 7);
  Apply("VALUES", &out);
  EXPECT_EQ(out, "T Values: 1234\n");
  EXPECT_EQ(Apply("VALUE"), "") << "no keyword";
  run.debugLevel = 0;
  Apply("OPTIONS", &out);
  EXPECT_EQ(out, "");
}

TEST_F(KeywordRows, AFieldPastTheBufferIsRefusedBeforeAnythingIsWritten) {
  // A 4-byte field at offset 0 of an element placed 2 bytes before the buffer's end would run 2
  // bytes past it.
  composition.rfh2Position = settings.bufferCapacity - 2;
  run.debugLevel = 0;
  const RunResult r = Observe([&] { ApplyKeywordRecord(kRows, StructureKind::MQRFH2, "NAMEVALUELENGTH 5", kPutMode); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, std::string("\nBuffer Space has been exceeded. Increase MESSAGELENGTH") + testing::kFailure);
  // The flag stays clear, so the bounds check comes before both the store and the flag.
  EXPECT_FALSE(elementLengthGiven);
}

TEST(KeywordGrammar, TheReaderAppliesWhatATakenKeywordDoesToTheGrammar) {
  FreshRun();
  flags.testEndAccepted = true;
  flags.headerKeywordsAllowed = true;
  flags.In(StructureKind::MQRFH2) = true;
  ApplyKeywordGrammar(Grammar::AllowsStartData);
  EXPECT_TRUE(flags.startDataAllowed);
  EXPECT_TRUE(flags.In(StructureKind::MQRFH2));

  flags.rfh2InProgress = true;
  // OnlyStartData clears every flag except startDataAllowed and rfh2InProgress; memcmp compares
  // the whole struct against that.
  ApplyKeywordGrammar(Grammar::OnlyStartData);
  SectionFlags expected = kNoSectionFlags;
  expected.startDataAllowed = true;
  expected.rfh2InProgress = true;
  EXPECT_EQ(std::memcmp(&flags, &expected, sizeof expected), 0);
}

// The checks catch rows that do not fit their field or place.
constexpr KeywordEntry kAdvanceInStructure[] = {
    {.keyword = "A", .width = 4, .conversion = Conversion::Integer, .effects = Effect::AdvancesElement}};
// AdvancesElement needs the element position; a row at its default place is refused.
static_assert(!FieldsWellFormed(kAdvanceInStructure, 36));
constexpr KeywordEntry kFixFromText[] = {
    {.keyword = "A", .width = 4, .conversion = Conversion::BlankPadded, .effects = Effect::FixesMessageLength}};
// A message length can be fixed only from an integer field, not a blank-padded one.
static_assert(!FieldsWellFormed(kFixFromText, 36));
constexpr KeywordEntry kPastElement[] = {
    {.keyword = "A", .offset = 6, .width = 4, .conversion = Conversion::Integer, .place = Place::ElementPosition}};
// An element row's field at offset 6, 4 wide, is refused, whereas NAMEVALUEDATA's field at offset
// 4 passes.
static_assert(!FieldsWellFormed(kPastElement, 36));
constexpr KeywordEntry kStoredBehind[] = {
    {.keyword = "A", .width = 4, .conversion = Conversion::Integer, .place = Place::AfterStructure}};
// A row placed behind the structure may echo the bytes there but not store a converted value.
static_assert(!FieldsWellFormed(kStoredBehind, 36));
constexpr KeywordEntry kGivenWithoutValue[] = {{.keyword = "A", .given = {&strucLengthGiven, true}}};
// A given flag on a row without a field could never be set by a value.
static_assert(!FieldsWellFormed(kGivenWithoutValue, 36));
constexpr KeywordEntry kLabelForAValue[] = {
    {.keyword = "A", .width = 4, .conversion = Conversion::Integer, .echo = "A\n"}};
// An integer field needs an echo with a conversion, not a label.
static_assert(!EchoesMatchFields(kLabelForAValue));
constexpr KeywordEntry kHexForText[] = {
    {.keyword = "A", .width = 8, .conversion = Conversion::ZeroPadded, .echo = "%x"}};
static_assert(!EchoesMatchFields(kHexForText));
constexpr KeywordEntry kTextWithoutField[] = {{.keyword = "A", .echo = "A: %s\n"}};
static_assert(!EchoesMatchFields(kTextWithoutField));
// %% is no conversion, and a % at the end is malformed, counted as -1.
static_assert(EchoConversionCount("a %% b") == 0 && EchoConversionCount("%i %s") == 2 &&
              EchoConversionCount("%") == -1);

}  // namespace
}  // namespace vexa
