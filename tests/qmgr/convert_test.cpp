// Data conversion on get, below the API: known bytes and round trips of the
// character sets, each reason a conversion can fail with, header chains in
// front of data converted for another encoding and character set, command
// format messages, and what a get hands back when the converted message does
// not fit the caller's buffer.
#include "qmgr/convert.h"

#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexamq::testing {
namespace {

// Bytes as a string, so that expected values can be written as literals.
using Bytes = std::string;

// Writes each byte as two lowercase hex digits and a space, so a failed comparison shows the bytes
// one by one. The four-byte buffer holds the two digits, the space and the terminator.
std::string Hex(std::string_view b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    s += buf;
  }
  return s;
}

// Views the string's bytes as unsigned char without copying them, so the span is valid only while
// `b` lives and is unchanged.
std::span<const unsigned char> Span(const Bytes& b) {
  return {reinterpret_cast<const unsigned char*>(b.data()), b.size()};
}

// Starts from the default descriptor and sets only the format, character set and integer encoding.
// The memcpy copies exactly MQ_FORMAT_LENGTH bytes, so `format` must have at least that many
// readable bytes.
MQMD Md(const char* format, MQLONG ccsid, MQLONG encoding) {
  MQMD md = {MQMD_DEFAULT};
  std::memcpy(md.Format, format, MQ_FORMAT_LENGTH);
  md.CodedCharSetId = ccsid;
  md.Encoding = encoding;
  return md;
}

// Converts `body` and answers the converted bytes (the original ones when the
// bytes stay as they are); `reason` receives the outcome.
Bytes Convert(const MQMD& md, const Bytes& body, MQLONG ccsid, MQLONG encoding, MQLONG* reason) {
  // When the conversion leaves nothing rewritten, the caller gets `body` back unchanged. A failed
  // conversion and a no-op look alike here, so `reason` must be checked.
  Conversion c = ConvertMessage(md, Span(body), ccsid, encoding);
  *reason = c.reason;
  return c.rewritten ? Bytes(c.data.begin(), c.data.end()) : body;
}

constexpr MQLONG kNative = MQENC_NATIVE;  // 546: integers least significant byte first
constexpr MQLONG kNormal = 0x111;         // 273: integers most significant byte first

// A 32-bit integer in either byte order.
Bytes Long(MQLONG v, MQLONG encoding) {
  // Byte i takes bits 8i to 8i+7 of the value. Normal order puts it at index 3-i. For example,
  // Long(1, kNormal) is 00 00 00 01 and Long(1, kNative) is 01 00 00 00.
  Bytes b(4, '\0');
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
    b[(encoding & MQENC_INTEGER_MASK) == MQENC_INTEGER_NORMAL ? 3 - i : i] = c;
  }
  return b;
}

// Concatenates the values in the order given, all in the same byte order, to spell out runs of
// adjacent header fields.
Bytes Longs(std::initializer_list<MQLONG> values, MQLONG encoding) {
  Bytes b;
  for (MQLONG v : values) b += Long(v, encoding);
  return b;
}

template <typename T>
Bytes Raw(const T& structure) {
  // Copies the structure's object representation as laid out in memory, so its integers are in
  // this machine's byte order, which these tests pair with kNative.
  return Bytes(reinterpret_cast<const char*>(&structure), sizeof structure);
}

// Blank-pads the whole fixed-width field and writes no terminator. `text` must not be longer than
// `width`.
void SetChars(char* field, std::size_t width, std::string_view text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), text.size());
}

// Every case uses the string format, so only characters change. UTF-16 cases also show that the
// target encoding picks the byte order of each code unit.
TEST(ConvertTest, StringsHaveTheKnownBytesOfEachCharacterSet) {
  struct Case {
    MQLONG from_ccsid, from_encoding;
    Bytes in;
    MQLONG to_ccsid, to_encoding;
    Bytes want;
  } cases[] = {
      {1208, kNative, "ABC", 37, kNative, "\xc1\xc2\xc3"},
      {1208, kNative, "[]^", 37, kNative, "\xba\xbb\xb0"},
      {1208, kNative, "[]^", 1047, kNative, "\xad\xbd\x5f"},
      {1208, kNative, "caf\xc3\xa9", 819, kNative, "caf\xe9"},
      {1208, kNative, "\xc3\xa9", 850, kNative, "\x82"},
      {1208, kNative, "\xc3\xa9", 437, kNative, "\x82"},
      {1208, kNative, "\xc3\xa9", 1252, kNative, "\xe9"},
      {1208, kNative, "\xc3\xa9", 500, kNative, "\x51"},
      {819, kNative, "caf\xe9", 1208, kNative, "caf\xc3\xa9"},
      {850, kNative, "\x82", 819, kNative, "\xe9"},
      {1252, kNative, "\x80", 1208, kNative, "\xe2\x82\xac"},
      {37, kNative, "\xc1\xc2\xc3\x51", 1208, kNative, "ABC\xc3\xa9"},
      // UTF-16 follows the integer byte order of the encoding, without a mark.
      {1208, kNative, "A\xc3\xa9", 1200, kNative, Bytes("A\0\xe9\0", 4)},
      {1208, kNative, "A\xc3\xa9", 1200, kNormal, Bytes("\0A\0\xe9", 4)},
      {1200, kNative, Bytes("A\0\xe9\0", 4), 1200, kNormal, Bytes("\0A\0\xe9", 4)},
      {1200, kNormal, Bytes("\0A\0\xe9", 4), 819, kNative, "A\xe9"},
      // A string has no integers: only the descriptor's encoding changes.
      {819, kNative, "caf\xe9", 819, kNormal, "caf\xe9"},
  };
  for (const Case& c : cases) {
    // Starts from -1 so that a call that never set the reason cannot pass for MQRC_NONE.
    MQLONG reason = -1;
    Bytes got = Convert(Md(MQFMT_STRING, c.from_ccsid, c.from_encoding), c.in, c.to_ccsid, c.to_encoding, &reason);
    // The label names both directions and the input bytes, so a failure points to its row in the
    // table.
    std::string label = std::to_string(c.from_ccsid) + "/" + std::to_string(c.from_encoding) + " to " +
                        std::to_string(c.to_ccsid) + "/" + std::to_string(c.to_encoding) + ": " + Hex(c.in);
    EXPECT_EQ(reason, MQRC_NONE) << label;
    EXPECT_EQ(Hex(got), Hex(c.want)) << label;
  }
}

// The text is plain letters, digits and punctuation, so it should survive a trip out of UTF-8 into
// each listed character set in both encodings and back.
TEST(ConvertTest, EverySupportedCharacterSetRoundTrips) {
  const Bytes text = "The quick brown fox, 0123456789 (jumps) over the lazy dog.";
  for (MQLONG ccsid : {37,  273, 277,  278,  280,  284,  285,  297,  367,  437,  500,  819,  850,  871, 912,
                       915, 923, 1047, 1140, 1141, 1148, 1200, 1208, 1250, 1251, 1252, 1253, 1254, 5348}) {
    for (MQLONG encoding : {kNative, kNormal}) {
      EXPECT_NE(CharsetName(ccsid, encoding), nullptr) << ccsid;
      MQLONG reason = -1;
      Bytes there = Convert(Md(MQFMT_STRING, 1208, kNative), text, ccsid, encoding, &reason);
      // Stops at the first failed outward conversion, because checking its return trip would say
      // nothing.
      ASSERT_EQ(reason, MQRC_NONE) << ccsid;
      Bytes back = Convert(Md(MQFMT_STRING, ccsid, encoding), there, 1208, kNative, &reason);
      EXPECT_EQ(reason, MQRC_NONE) << ccsid;
      EXPECT_EQ(back, text) << ccsid << "/" << encoding;
    }
  }
  // An unknown character set has no name. UTF-16 with encoding 0 has none either, since it has no
  // byte order. MQCCSI_Q_MGR resolves to UTF-8.
  EXPECT_EQ(CharsetName(9999, kNative), nullptr);
  EXPECT_EQ(CharsetName(1200, 0), nullptr) << "UTF-16 needs a byte order";
  EXPECT_STREQ(CharsetName(MQCCSI_Q_MGR, kNative), "UTF-8");
}

// A dead-letter header in front of a string, laid in this machine's encoding.
Bytes DeadLetterMessage(MQLONG body_ccsid, const Bytes& body) {
  MQDLH dlh = {MQDLH_DEFAULT};
  dlh.Reason = MQRC_UNKNOWN_OBJECT_NAME;
  // Only six characters are set and the remaining 42 bytes stay zero. The tests below expect those
  // zero bytes to come through conversion untouched rather than be treated as characters.
  std::memcpy(dlh.DestQName, "Q.DEST", 6);  // the rest stays zero
  SetChars(dlh.DestQMgrName, sizeof dlh.DestQMgrName, "QM1");
  // Encoding, character set and format describe the body that follows the header, not the header
  // itself.
  dlh.Encoding = kNative;
  dlh.CodedCharSetId = body_ccsid;
  std::memcpy(dlh.Format, MQFMT_STRING, MQ_FORMAT_LENGTH);
  dlh.PutApplType = MQAT_UNIX;
  SetChars(dlh.PutApplName, sizeof dlh.PutApplName, "app");
  std::memcpy(dlh.PutDate, "20240229", 8);
  std::memcpy(dlh.PutTime, "12345678", 8);
  return Raw(dlh) + body;
}

// Converting to 500 with normal encoding turns the header's character fields into EBCDIC and its
// integers into most-significant-byte-first order.
TEST(ConvertTest, DeadLetterHeaderAndItsStringAreConvertedAndComeBack) {
  const Bytes message = DeadLetterMessage(819, "caf\xe9");
  MQLONG reason = -1;
  const Bytes got = Convert(Md(MQFMT_DEAD_LETTER_HEADER, 819, kNative), message, 500, kNormal, &reason);
  ASSERT_EQ(reason, MQRC_NONE);
  ASSERT_EQ(got.size(), message.size());
  auto field = [&](std::size_t offset, std::size_t width) { return Hex(got.substr(offset, width)); };
  EXPECT_EQ(field(offsetof(MQDLH, StrucId), 4), Hex("\xc4\xd3\xc8\x40"));
  // Version and Reason sit next to each other, so one 8-byte slice checks both integers.
  EXPECT_EQ(field(offsetof(MQDLH, Version), 8), Hex(Longs({1, MQRC_UNKNOWN_OBJECT_NAME}, kNormal)));
  EXPECT_EQ(field(offsetof(MQDLH, DestQName), 48), Hex("\xd8\x4b\xc4\xc5\xe2\xe3" + Bytes(42, '\0')));
  EXPECT_EQ(field(offsetof(MQDLH, DestQMgrName), 4), Hex("\xd8\xd4\xf1\x40"));
  // What follows is now in the asked-for encoding and character set.
  EXPECT_EQ(field(offsetof(MQDLH, Encoding), 8), Hex(Longs({kNormal, 500}, kNormal)));
  EXPECT_EQ(field(offsetof(MQDLH, Format), 8), Hex("\xd4\xd8\xe2\xe3\xd9\x40\x40\x40"));
  EXPECT_EQ(field(offsetof(MQDLH, PutApplType), 4), Hex(Long(MQAT_UNIX, kNormal)));
  EXPECT_EQ(field(offsetof(MQDLH, PutApplName), 4), Hex("\x81\x97\x97\x40"));
  EXPECT_EQ(field(offsetof(MQDLH, PutDate), 8), Hex("\xf2\xf0\xf2\xf4\xf0\xf2\xf2\xf9"));
  // The body after the header is converted by the header's own CCSID field. Here é in 819 becomes
  // 0x51 in 500, as in the character set table above.
  EXPECT_EQ(field(sizeof(MQDLH), 4), Hex("\x83\x81\x86\x51"));

  // Converted back, every byte is as it was.
  Bytes back = Convert(Md(MQFMT_DEAD_LETTER_HEADER, 500, kNormal), got, 819, kNative, &reason);
  EXPECT_EQ(reason, MQRC_NONE);
  EXPECT_EQ(Hex(back), Hex(message));
}

TEST(ConvertTest, HeaderFieldsKeepTheirWidthInAWiderCharacterSet) {
  // "café" takes 5 bytes in UTF-8: the field's trailing blanks make room.
  Bytes message = DeadLetterMessage(819, "");
  // Overwrites only the first four of the field's 28 blank-padded bytes.
  message.replace(offsetof(MQDLH, PutApplName), 4, "caf\xe9");
  MQLONG reason = -1;
  const Bytes got = Convert(Md(MQFMT_DEAD_LETTER_HEADER, 819, kNative), message, 1208, kNative, &reason);
  ASSERT_EQ(reason, MQRC_NONE);
  // Five bytes of "café" plus 23 blanks make 28. The field width holds by giving up one trailing
  // blank.
  EXPECT_EQ(got.substr(offsetof(MQDLH, PutApplName), 28), "caf\xc3\xa9" + Bytes(23, ' '));
  // ASCII characters keep their bytes in UTF-8, and the zero filler is left as it was.
  EXPECT_EQ(got.substr(offsetof(MQDLH, DestQName), 48), "Q.DEST" + Bytes(42, '\0'));
  // On the way back the field shrinks to four bytes and is padded with a blank again, which gives
  // the original message.
  Bytes back = Convert(Md(MQFMT_DEAD_LETTER_HEADER, 1208, kNative), got, 819, kNative, &reason);
  EXPECT_EQ(reason, MQRC_NONE);
  EXPECT_EQ(Hex(back), Hex(message));

  // A field with no blanks to give up cannot take the longer form.
  message.replace(offsetof(MQDLH, PutApplName), 28, Bytes(27, 'x') + "\xe9");
  Convert(Md(MQFMT_DEAD_LETTER_HEADER, 819, kNative), message, 1208, kNative, &reason);
  EXPECT_EQ(reason, MQRC_CONVERTED_STRING_TOO_BIG);
}

// The extension header names 819 for what follows. The rules header inherits it, and the string
// after the rules header is converted from it as well.
TEST(ConvertTest, ChainOfExtensionAndRulesHeadersInheritsTheCharacterSet) {
  MQMDE mde = {MQMDE_DEFAULT};
  mde.Encoding = kNative;
  mde.CodedCharSetId = 819;
  std::memcpy(mde.Format, MQFMT_RF_HEADER_2, MQ_FORMAT_LENGTH);
  mde.MsgSeqNumber = 7;
  MQRFH2 rfh2 = {MQRFH2_DEFAULT};
  const Bytes folder = "<usr><a>1</a></usr>\x20";  // 20 bytes of UTF-8
  // StrucLength covers the fixed part, the 4-byte folder length and the 20-byte folder, so the
  // string body starts at that offset.
  rfh2.StrucLength = MQRFH_STRUC_LENGTH_FIXED_2 + 4 + static_cast<MQLONG>(folder.size());
  rfh2.CodedCharSetId = MQCCSI_INHERIT;
  std::memcpy(rfh2.Format, MQFMT_STRING, MQ_FORMAT_LENGTH);
  rfh2.NameValueCCSID = 1208;
  const Bytes message = Raw(mde) + Raw(rfh2) + Long(static_cast<MQLONG>(folder.size()), kNative) + folder + "\xe9t\xe9";

  MQLONG reason = -1;
  const Bytes got = Convert(Md(MQFMT_MD_EXTENSION, 819, kNative), message, 1208, kNormal, &reason);
  ASSERT_EQ(reason, MQRC_NONE);
  // The rules header begins right after the extension header.
  const std::size_t rfh = sizeof(MQMDE);
  // After conversion, the extension header's encoding and CCSID describe what follows it in the
  // target: normal order and 1208.
  EXPECT_EQ(Hex(got.substr(offsetof(MQMDE, Encoding), 8)), Hex(Longs({kNormal, 1208}, kNormal)));
  EXPECT_EQ(Hex(got.substr(offsetof(MQMDE, MsgSeqNumber), 4)), Hex(Long(7, kNormal)));
  // StrucLength stays the same because the folder is not rewritten. CCSID stays MQCCSI_INHERIT,
  // and only the integers change byte order.
  EXPECT_EQ(Hex(got.substr(rfh + offsetof(MQRFH2, StrucLength), 12)),
            Hex(Longs({rfh2.StrucLength, kNormal, MQCCSI_INHERIT}, kNormal)));
  EXPECT_EQ(Hex(got.substr(rfh + offsetof(MQRFH2, NameValueCCSID), 4 + 4)),
            Hex(Longs({1208, static_cast<MQLONG>(folder.size())}, kNormal)));
  EXPECT_EQ(got.substr(rfh + sizeof(MQRFH2) + 4, folder.size()), folder) << "name/value data keeps its own CCSID";
  // Each é of 819 becomes two bytes of UTF-8.
  EXPECT_EQ(Hex(got.substr(rfh + static_cast<std::size_t>(rfh2.StrucLength))), Hex("\xc3\xa9t\xc3\xa9"));
}

TEST(ConvertTest, CommandFormatStringsTakeTheirConvertedLengths) {
  MQCFH cfh = {MQCFH_DEFAULT};
  cfh.ParameterCount = 4;
  // The string parameter has 20 fixed bytes plus "abc", giving 23. The list has 24 fixed bytes,
  // then two 3-byte strings and 2 bytes of padding, giving 32. Its strings are in 819, the rest in
  // the message's 1208.
  const Bytes message = Raw(cfh) + Longs({MQCFT_INTEGER, 16, 1, 0x01020304}, kNative) +
                        Longs({MQCFT_STRING, 23, 2, 0, 3}, kNative) + "abc" +
                        Longs({MQCFT_STRING_LIST, 32, 3, 819, 2, 3}, kNative) +
                        "d\xe9"
                        "fg    " +
                        Longs({MQCFT_INTEGER_LIST, 24, 4, 2, -1, 5}, kNative);
  MQLONG reason = -1;
  // UTF-16 in normal order doubles every character and reverses every integer.
  const Bytes got = Convert(Md(MQFMT_ADMIN, 1208, kNative), message, 1200, kNormal, &reason);
  ASSERT_EQ(reason, MQRC_NONE);
  // Each converted string doubles its length. The list drops its padding and grows from 24+8 to
  // 24+12=36, and its CCSID becomes 1200. Integer parameters only change byte order.
  const Bytes want = Longs({MQCFT_COMMAND, 36, 1, 0, 1, 1, 0, 0, 4}, kNormal) +
                     Longs({MQCFT_INTEGER, 16, 1, 0x01020304}, kNormal) +
                     // StrucLength 23 was no multiple of 4, so none is made of it; CCSID 0 stays.
                     Longs({MQCFT_STRING, 26, 2, 0, 6}, kNormal) + Bytes("\0a\0b\0c", 6) +
                     Longs({MQCFT_STRING_LIST, 36, 3, 1200, 2, 6}, kNormal) + Bytes("\0d\0\xe9\0f\0g\0 \0 ", 12) +
                     Longs({MQCFT_INTEGER_LIST, 24, 4, 2, -1, 5}, kNormal);
  EXPECT_EQ(Hex(got), Hex(want));
}

TEST(ConvertTest, EachFailureHasItsReasonAndLeavesTheMessageAlone) {
  const Bytes dead_letter = DeadLetterMessage(819, "abc");
  MQWIH wih = {MQWIH_DEFAULT};
  wih.StrucLength = 0;  // as the program lays it unless told: does not hold together
  std::memcpy(wih.Format, MQFMT_STRING, MQ_FORMAT_LENGTH);
  // Among the cases: a header shorter than MQDLH, a descriptor naming another header kind, UTF-16
  // doubling fixed-width header fields, a dead-letter body naming CCSID 9999, and a command string
  // whose 4 bytes exceed StrucLength 20. A descriptor already matching the request succeeds even
  // for an unknown format.
  struct Case {
    const char* label;
    MQMD md;
    Bytes body;
    MQLONG ccsid, encoding;
    MQLONG want;
  } cases[] = {
      {"already as asked, whatever the format", Md("MYFORMAT", 819, kNative), "x", 819, kNative, MQRC_NONE},
      {"source character set unknown", Md(MQFMT_STRING, 9999, kNative), "abc", 1208, kNative, MQRC_SOURCE_CCSID_ERROR},
      {"target character set unknown", Md(MQFMT_STRING, 819, kNative), "abc", 9999, kNative, MQRC_TARGET_CCSID_ERROR},
      {"target is embedded", Md(MQFMT_STRING, 819, kNative), "abc", MQCCSI_EMBEDDED, kNative, MQRC_TARGET_CCSID_ERROR},
      {"UTF-16 from no byte order", Md(MQFMT_STRING, 1200, 0), Bytes("a\0", 2), 1208, kNative,
       MQRC_SOURCE_INTEGER_ENC_ERROR},
      {"UTF-16 to no byte order", Md(MQFMT_STRING, 819, kNative), "a", 1200, 0, MQRC_TARGET_INTEGER_ENC_ERROR},
      {"invalid UTF-8", Md(MQFMT_STRING, 1208, kNative), "ab\xff", 819, kNative, MQRC_NOT_CONVERTED},
      {"no euro sign in 819", Md(MQFMT_STRING, 1208, kNative), "\xe2\x82\xac", 819, kNative, MQRC_NOT_CONVERTED},
      {"half a UTF-16 character", Md(MQFMT_STRING, 1200, kNative), "a", 1208, kNative, MQRC_NOT_CONVERTED},
      {"no format, other character set", Md(MQFMT_NONE, 819, kNative), "abc", 1208, kNative, MQRC_FORMAT_ERROR},
      {"no format, other encoding", Md(MQFMT_NONE, 1208, kNative), "abc", 1208, kNormal, MQRC_FORMAT_ERROR},
      {"a format of the application's", Md("MYFORMAT", 819, kNative), "abc", 1208, kNative, MQRC_FORMAT_ERROR},
      {"header integers of no byte order", Md(MQFMT_DEAD_LETTER_HEADER, 819, 0), dead_letter, 819, kNormal,
       MQRC_SOURCE_INTEGER_ENC_ERROR},
      {"header integers to no byte order", Md(MQFMT_DEAD_LETTER_HEADER, 819, kNative), dead_letter, 819, 0,
       MQRC_TARGET_INTEGER_ENC_ERROR},
      {"header too short", Md(MQFMT_DEAD_LETTER_HEADER, 819, kNative), dead_letter.substr(0, 100), 1208, kNative,
       MQRC_FORMAT_ERROR},
      {"header of another kind", Md(MQFMT_CICS, 819, kNative), dead_letter, 1208, kNative, MQRC_FORMAT_ERROR},
      {"header length 0", Md(MQFMT_WORK_INFO_HEADER, 819, kNative), Raw(wih) + "abc", 1208, kNative, MQRC_FORMAT_ERROR},
      {"header fields too wide in UTF-16", Md(MQFMT_DEAD_LETTER_HEADER, 819, kNative), dead_letter, 1200, kNative,
       MQRC_CONVERTED_STRING_TOO_BIG},
      {"string after the header fails", Md(MQFMT_DEAD_LETTER_HEADER, 819, kNative), DeadLetterMessage(9999, "abc"),
       1208, kNative, MQRC_SOURCE_CCSID_ERROR},
      {"command parameter of unknown type", Md(MQFMT_PCF, 1208, kNative),
       Raw(MQCFH{MQCFH_DEFAULT}) + Longs({99, 16, 1, 1}, kNative), 1208, kNormal, MQRC_FORMAT_ERROR},
      {"command string longer than its structure", Md(MQFMT_PCF, 1208, kNative),
       Raw(MQCFH{MQCFH_DEFAULT}) + Longs({MQCFT_STRING, 20, 1, 0, 4}, kNative) + "abcd", 1208, kNormal,
       MQRC_FORMAT_ERROR},
  };
  // ConvertMessage is called directly so that `rewritten` can be checked. It must stay false for
  // every case, including the success that needed no change.
  for (const Case& c : cases) {
    Conversion got = ConvertMessage(c.md, Span(c.body), c.ccsid, c.encoding);
    EXPECT_EQ(got.reason, c.want) << c.label;
    EXPECT_FALSE(got.rewritten) << c.label;
  }
}

// In 819 "café" takes 4 bytes and in 1208 it takes 5. Each case sets the buffer room around those
// two lengths to pick which delivery rule applies.
TEST(ConvertTest, DeliveryFollowsTheBufferRules) {
  // "café": 4 bytes in 819, 5 in 1208.
  struct Case {
    const char* label;
    MQLONG ccsid;  // of the message; the get asks for 1208 unless it is 1208, then for 819
    bool convert;
    // The caller's buffer length in bytes.
    std::size_t room;
    // Whether the get may take a message that does not fit, as accept_truncated.
    bool accept;
    MQLONG want_reason;
    std::size_t want_length;  // DataLength
    MQLONG want_ccsid;
    Bytes want_data;
  } cases[] = {
      {"fits converted", 819, true, 5, false, MQRC_NONE, 5, 1208, "caf\xc3\xa9"},
      {"fits only unconverted", 819, true, 4, false, MQRC_CONVERTED_MSG_TOO_BIG, 4, 819, "caf\xe9"},
      {"fits neither, left on the queue", 819, true, 3, false, MQRC_TRUNCATED_MSG_FAILED, 5, 1208, "caf\xc3\xa9"},
      {"fits neither, taken", 819, true, 3, true, MQRC_TRUNCATED_MSG_ACCEPTED, 5, 1208, "caf\xc3\xa9"},
      // Shrinking: the store keeps the message while the unconverted length
      // does not fit, so DataLength asks for that much.
      {"shrinks into the buffer, left", 1208, true, 4, false, MQRC_TRUNCATED_MSG_FAILED, 5, 819, "caf\xe9"},
      {"shrinks into the buffer, taken", 1208, true, 4, true, MQRC_NONE, 4, 819, "caf\xe9"},
      {"not converted and not fitting", 9999, true, 2, false, MQRC_TRUNCATED_MSG_FAILED, 4, 9999, "caf\xe9"},
      {"not converted", 9999, true, 4, false, MQRC_SOURCE_CCSID_ERROR, 4, 9999, "caf\xe9"},
      {"no conversion asked", 819, false, 2, true, MQRC_TRUNCATED_MSG_ACCEPTED, 4, 819, "caf\xe9"},
  };
  for (const Case& c : cases) {
    // The same word in the message's own character set: 5 bytes for 1208, otherwise 4.
    const Bytes body = c.ccsid == 1208 ? "caf\xc3\xa9" : "caf\xe9";
    DeliveryRequest request;
    request.convert = c.convert;
    // MQCCSI_Q_MGR names UTF-8, as the round-trip test shows, so most cases convert toward 1208.
    request.ccsid = c.ccsid == 1208 ? 819 : MQCCSI_Q_MGR;
    request.encoding = kNative;
    request.buffer_length = c.room;
    request.accept_truncated = c.accept;
    Delivery d = PrepareDelivery(Md(MQFMT_STRING, c.ccsid, kNative), {body.begin(), body.end()}, request);
    // The reason order matters: a truncation that is not accepted outranks a conversion failure,
    // as the 9999 case with room 2 shows. With room 4, the source CCSID error comes back with the
    // original bytes instead.
    EXPECT_EQ(d.reason, c.want_reason) << c.label;
    // DataLength gives the length the caller would need. When the message shrinks, this is the
    // unconverted 5 while it stays on the queue, and 4 once the get takes it.
    EXPECT_EQ(d.data_length, c.want_length) << c.label;
    EXPECT_EQ(d.ccsid, c.want_ccsid) << c.label;
    EXPECT_EQ(d.encoding, kNative) << c.label;
    // The data holds the whole converted or unconverted message, even when the length exceeds the
    // buffer room.
    EXPECT_EQ(Hex(Bytes(d.data.begin(), d.data.end())), Hex(c.want_data)) << c.label;
  }
}

}  // namespace
}  // namespace vexamq::testing
