// The header arena: the default bytes of every structure kind, where each one
// lands, the current character set, and the refusal of a structure that does
// not fit in the message buffer.
#include "compose/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/run_context.h"
#include "byte_image.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::FreshRun;
using testing::Observe;
using testing::RunResult;

using testing::Hex;

// An expected byte image, field by field.
class Image : public testing::ByteImageBase<Image> {};

// Copies size bytes of the message buffer starting at offset at, so a test can compare what a
// structure laid there with an expected image; the caller keeps at plus size inside the allocated
// buffer.
std::string Laid(std::int32_t at, std::int32_t size) {
  return std::string(reinterpret_cast<const char*>(composition.messageBuffer.get()) + at,
                     static_cast<std::size_t>(size));
}

// One structure kind in put mode: its expected default bytes, and whether laying it is expected to
// reset the current character set to 0.
struct KindCase {
  StructureKind kind;
  const char* name;
  std::string image;
  bool setsCharacterSet;
};

// Kinds in a fixed order with the MQMD first. ThePutDescriptorCarriesTheMQMDDefaults takes index 0
// as the MQMD image, and StructuresLandOneAfterAnother adds up the sizes in this order.
std::vector<KindCase> KindCases() {
  return {
      {StructureKind::MQMD, "MQMD",
       Image()
           .S("MD  ")
           .L(2)
           .L(0)
           .L(8)
           .L(-1)
           .L(0)
           .L(546)
           .L(0)
           .Blanks(8)
           .L(-1)
           .L(2)
           .Zeros(24)
           .Zeros(24)
           .L(0)
           .Zeros(48)
           .Zeros(48)
           .Zeros(12)
           .Zeros(32)
           .Zeros(32)
           .L(11)
           .Zeros(28)
           .Zeros(8)
           .Zeros(8)
           .Zeros(4)
           .Zeros(24)
           .L(1)
           .L(0)
           .L(0)
           .L(-1)
           .bytes(),
       true},
      {StructureKind::MQMDE, "MQMDE",
       Image().S("MDE ").L(2).L(72).L(546).L(0).Blanks(8).L(0).Zeros(24).L(1).L(0).L(0).L(-1).bytes(), true},
      {StructureKind::MQDLH, "MQDLH",
       Image().S("DLH ").L(1).L(0).Zeros(48).Zeros(48).L(0).L(0).Blanks(8).L(0).Zeros(28).Zeros(8).Zeros(8).bytes(),
       true},
      {StructureKind::MQIIH, "MQIIH",
       Image()
           .S("IIH ")
           .L(1)
           .L(84)
           .L(0)
           .L(0)
           .Blanks(8)
           .L(0)
           .Blanks(8)
           .Blanks(8)
           .Blanks(8)
           .Blanks(8)
           .Zeros(16)
           .S(" 0C ")
           .bytes(),
       true},
      {StructureKind::MQCIH, "MQCIH",
       Image()
           .S("CIH ")
           .L(2)
           .L(180)
           .L(0)
           .L(0)
           .Blanks(8)
           .L(0)
           .L(0)
           .L(0)
           .L(0)
           .L(273)
           .L(-2)
           .L(1)
           .L(-1)
           .L(0)
           .L(0)
           .L(0)
           .L(0)
           .Zeros(8)
           .Blanks(4)
           .Blanks(4)
           .Blanks(8)
           .Blanks(8)
           .Blanks(8)
           .Blanks(4 * 8)
           .Blanks(8)
           .Blanks(8)
           .L(0)
           .L(0)
           .L(0)
           .L(0)
           .bytes(),
       true},
      {StructureKind::MQRMH, "MQRMH",
       Image().S("RMH ").L(1).L(0).L(546).L(0).Blanks(8).L(0).Blanks(8).Zeros(24).Zeros(11 * 4).bytes(), true},
      {StructureKind::MQWIH, "MQWIH",
       Image().S("WIH ").L(1).L(0).L(0).L(0).Blanks(8).L(0).Blanks(32).Blanks(8).Zeros(16).Blanks(32).bytes(), true},
      {StructureKind::MQSAPH, "MQSAPH",
       Image()
           .S("SAPH")
           .L(1)
           .L(108)
           .L(546)
           .L(0)
           .S("MQSTR   ")
           .L(0)
           .Blanks(3)
           .Blanks(1)
           .Zeros(48)
           .Zeros(12)
           .Zeros(8)
           .S("00")
           .Zeros(2)
           .bytes(),
       false},
      {StructureKind::MQRFH, "MQRFH", Image().S("RFH ").L(1).L(32).L(546).L(0).Blanks(8).L(0).bytes(), true},
      {StructureKind::MQRFH2, "MQRFH2", Image().S("RFH ").L(2).L(36).L(546).L(-2).Blanks(8).L(0).L(437).bytes(), false},
      {StructureKind::MQCFH, "MQCFH", Image().L(1).L(36).L(1).L(0).L(1).L(1).L(0).L(0).L(0).bytes(), false},
      {StructureKind::MQCFIN, "MQCFIN", Image().L(3).L(16).L(0).L(0).bytes(), false},
      {StructureKind::MQCFST, "MQCFST", Image().L(4).L(20).L(0).L(0).L(0).bytes(), true},
      {StructureKind::MQCFIL, "MQCFIL", Image().L(5).L(16).L(0).L(0).bytes(), false},
      {StructureKind::MQCFSL, "MQCFSL", Image().L(6).L(24).L(0).L(0).L(0).L(0).bytes(), false},
  };
}

// Each test starts from a fresh run with the process end routed to a throw. TearDown hands nullptr
// back to SetProcessEnd after every test.
class ArenaTest : public ::testing::Test {
 protected:
  // An unexpected end of the run fails the test instead of ending the process.
  void SetUp() override {
    SetProcessEnd(testing::ThrowRunEnded);
    FreshRun();
  }
  void TearDown() override { SetProcessEnd(nullptr); }
};

// For every kind, lays the structure at offset 5 and checks five things: the Row size against the
// image length, the bytes, the advance of writePosition, the current index and CurrentStructure.
TEST_F(ArenaTest, EachKindIsLaidWithItsDefaultBytes) {
  for (const KindCase& c : KindCases()) {
    // A fresh run per kind, so each structure starts from the same empty composition rather than
    // after the one before.
    FreshRun();
    composition.writePosition = 5;  // any offset: structures need no alignment
    StartStructure(c.kind, kPutMode);
    // The image length must equal the row size, so a field left out of an image shows here before
    // the byte comparison.
    EXPECT_EQ(Row(c.kind).size, static_cast<std::int32_t>(c.image.size())) << c.name;
    // Hex strings are compared so that a mismatch shows the byte where it lies.
    EXPECT_EQ(Hex(Laid(5, static_cast<std::int32_t>(c.image.size()))), Hex(c.image)) << c.name;
    EXPECT_EQ(composition.writePosition, 5 + Row(c.kind).size) << c.name;
    EXPECT_EQ(composition.current[Index(c.kind)], 5) << c.name;
    EXPECT_EQ(CurrentStructure(c.kind), composition.messageBuffer.get() + 5) << c.name;
  }
}

// With no MQMD laid in the message, currentMQMD is kNoPosition. CurrentMQMD then answers
// run.putDescriptor, which must already hold the same default bytes as an MQMD laid in the buffer.
TEST_F(ArenaTest, ThePutDescriptorCarriesTheMQMDDefaults) {
  const std::string expected = KindCases()[0].image;
  EXPECT_EQ(composition.currentMQMD, kNoPosition);
  EXPECT_EQ(CurrentMQMD(), reinterpret_cast<std::uint8_t*>(&run.putDescriptor));
  EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(&run.putDescriptor), sizeof(MQMD))), Hex(expected));
}

// Lays every kind into one buffer from position 0, each starting where the previous one ended.
TEST_F(ArenaTest, StructuresLandOneAfterAnother) {
  std::int32_t expectedPosition = 0;
  for (const KindCase& c : KindCases()) {
    // before is read ahead of the call because MQRFH and MQRFH2 add their size to the running
    // structureLength, while every other kind resets it to its own size.
    const std::int32_t before = composition.structureLength;
    StartStructure(c.kind, kPutMode);
    EXPECT_EQ(composition.current[Index(c.kind)], expectedPosition) << c.name;
    EXPECT_EQ(Hex(Laid(expectedPosition, Row(c.kind).size)), Hex(c.image)) << c.name << " intact";
    const bool adds = c.kind == StructureKind::MQRFH || c.kind == StructureKind::MQRFH2;
    EXPECT_EQ(composition.structureLength, (adds ? before : 0) + Row(c.kind).size) << c.name;
    expectedPosition += Row(c.kind).size;
    EXPECT_EQ(composition.writePosition, expectedPosition) << c.name;
  }
  // The sizes in KindCases order, from 364 for the MQMD to 24 for the MQCFSL, add up to 1388.
  EXPECT_EQ(expectedPosition, 364 + 72 + 172 + 84 + 180 + 108 + 120 + 108 + 32 + 36 + 36 + 16 + 20 + 16 + 24);
  // An MQMD laid in the message becomes the descriptor that MQMD keywords fill.
  EXPECT_EQ(composition.currentMQMD, 0);
  // The MQMD was laid first, at 0, so CurrentMQMD now points into the buffer instead of at
  // run.putDescriptor.
  EXPECT_EQ(CurrentMQMD(), composition.messageBuffer.get());
  EXPECT_EQ(composition.messageLength, 0) << "messageLength is the caller's";
}

// Starting from 850, the kinds marked true leave 0 in currentCharacterSet after laying their
// defaults. The others, MQRFH2 and most PCF kinds among them, leave 850 untouched.
TEST_F(ArenaTest, CurrentCharacterSetFollowsTheDefaultsThatWriteOne) {
  for (const KindCase& c : KindCases()) {
    FreshRun();
    composition.currentCharacterSet = 850;
    StartStructure(c.kind, kPutMode);
    EXPECT_EQ(composition.currentCharacterSet, c.setsCharacterSet ? 0 : 850) << c.name;
  }
}

// In get mode an MQRFH2 takes its CodedCharSetId from the current character set, 1208 here,
// instead of the -2 in its put image, and the current set stays 1208.
TEST_F(ArenaTest, AnMQRFH2InGetModeTakesTheCurrentCharacterSet) {
  FreshRun(kGetMode);
  composition.currentCharacterSet = 1208;
  StartStructure(StructureKind::MQRFH2, kGetMode);
  EXPECT_EQ(LoadLong(CurrentStructure(StructureKind::MQRFH2) + offsetof(MQRFH2, CodedCharSetId)), 1208);
  EXPECT_EQ(composition.currentCharacterSet, 1208);
}

// A structure fits when position plus Row size is at most the capacity. An MQMDE at 0 needs 72, so
// a capacity of 72 fits and 71 does not. 200 plus 180 exceeds 300. An MQMD of 364 exceeds 363. An
// MQRFH2 of 36 at 64 ends exactly at 100, while at 65 it would end at 101.
TEST_F(ArenaTest, AStructureThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::int32_t capacity;
    std::int32_t position;
    StructureKind kind;
    bool fits;
  };
  const Case cases[] = {
      {"exact fit", 72, 0, StructureKind::MQMDE, true},
      {"one byte short", 71, 0, StructureKind::MQMDE, false},
      {"after earlier structures", 300, 200, StructureKind::MQCIH, false},
      {"an MQMD in the message", 363, 0, StructureKind::MQMD, false},
      {"MQRFH2 at the very end", 100, 64, StructureKind::MQRFH2, true},
      {"MQRFH2 past the end", 100, 65, StructureKind::MQRFH2, false},
  };
  constexpr std::int32_t kGuard = 512;
  for (const Case& c : cases) {
    // Below debug level 2 the buffer message is printed before the failure verdict; at level 2
    // only the verdict is.
    for (int level : {0, 2}) {
      FreshRun();
      run.debugLevel = level;
      // A buffer larger than the capacity, so a write past the capacity would show.
      composition.messageBuffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(c.capacity + kGuard));
      // The 0xA5 fill marks every byte as unwritten, so the later comparison proves that a refused
      // structure wrote nothing, not even inside the capacity.
      std::memset(composition.messageBuffer.get(), 0xA5, static_cast<std::size_t>(c.capacity + kGuard));
      // The capacity given in settings, not the larger allocation, is the limit the fit is judged
      // against.
      settings.bufferCapacity = c.capacity;
      composition.writePosition = c.position;
      // Observe catches the run's end, so a refusal shows up as ended, with its status and output.
      const RunResult r = Observe([&] { StartStructure(c.kind, kPutMode); });
      EXPECT_EQ(r.ended, !c.fits) << c.name;
      if (c.fits) {
        EXPECT_EQ(r.output, "") << c.name;
        EXPECT_EQ(composition.writePosition, c.position + Row(c.kind).size) << c.name;
        continue;
      }
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.output, std::string(level < 2 ? "\nBuffer Space has been exceeded. Increase MESSAGELENGTH" : "") +
                              "\n\nVEXAPUT FAILURE\n\n\n\n\n")
          << c.name << " at level " << level;
      EXPECT_EQ(Laid(0, c.capacity + kGuard), std::string(static_cast<std::size_t>(c.capacity + kGuard), '\xA5'))
          << c.name << ": nothing written";
      // A refused structure leaves writePosition where it was.
      EXPECT_EQ(composition.writePosition, c.position) << c.name;
    }
  }
}

}  // namespace
}  // namespace vexa
