// Data conversion on get: one table of character sets, one table of formats
// and one walker that follows a message's chain of headers, converting each
// part from the character set and encoding that the part before it names.
#include "qmgr/convert.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "qmgr/descriptor.h"

namespace vexamq {
namespace {

using Bytes = std::vector<unsigned char>;
using View = std::span<const unsigned char>;

// ------------------------------------------------------------ character sets

// One row per supported coded character set. UTF-16 takes its byte order from
// the integer encoding of the data it stands in.
struct CharsetRow {
  MQLONG ccsid;
  const char* iconv_name;
  bool order_from_encoding;
};

// clang-format off
constexpr CharsetRow kCharsets[] = {
    {37, "IBM037", false},            // EBCDIC: US, Canada
    {273, "IBM273", false},           // EBCDIC: Germany, Austria
    {277, "IBM277", false},           // EBCDIC: Denmark, Norway
    {278, "IBM278", false},           // EBCDIC: Finland, Sweden
    {280, "IBM280", false},           // EBCDIC: Italy
    {284, "IBM284", false},           // EBCDIC: Spain, Latin America
    {285, "IBM285", false},           // EBCDIC: United Kingdom
    {297, "IBM297", false},           // EBCDIC: France
    {367, "US-ASCII", false},         // ASCII
    {437, "IBM437", false},           // PC: US
    {500, "IBM500", false},           // EBCDIC: international
    {819, "ISO-8859-1", false},       // ISO Latin-1
    {850, "IBM850", false},           // PC: Latin-1
    {871, "IBM871", false},           // EBCDIC: Iceland
    {912, "ISO-8859-2", false},       // ISO Latin-2
    {915, "ISO-8859-5", false},       // ISO Cyrillic
    {923, "ISO-8859-15", false},      // ISO Latin-9
    {1047, "IBM1047", false},         // EBCDIC: Latin-1 for open systems
    {1140, "IBM1140", false},         // 37 with the euro sign
    {1141, "IBM1141", false},         // 273 with the euro sign
    {1148, "IBM1148", false},         // 500 with the euro sign
    {1200, "UTF-16", true},           // byte order from the encoding
    {1208, "UTF-8", false},
    {1250, "CP1250", false},          // Windows: Central European
    {1251, "CP1251", false},          // Windows: Cyrillic
    {1252, "CP1252", false},          // Windows: Latin-1
    {1253, "CP1253", false},          // Windows: Greek
    {1254, "CP1254", false},          // Windows: Turkish
    {5348, "CP1252", false},          // 1252 with the euro sign
};
// clang-format on

const CharsetRow* FindCharset(MQLONG ccsid) {
  if (ccsid == MQCCSI_Q_MGR) ccsid = kQueueManagerCcsid;
  for (const CharsetRow& row : kCharsets)
    if (row.ccsid == ccsid) return &row;
  return nullptr;
}

enum class Order { kUnknown, kBig, kLittle };

constexpr Order kNativeOrder = std::endian::native == std::endian::big ? Order::kBig : Order::kLittle;

Order IntegerOrder(MQLONG encoding) {
  switch (encoding & MQENC_INTEGER_MASK) {
    case MQENC_INTEGER_NORMAL:
      return Order::kBig;
    case MQENC_INTEGER_REVERSED:
      return Order::kLittle;
    default:
      return Order::kUnknown;
  }
}

const char* Utf16Name(Order order) { return order == Order::kBig ? "UTF-16BE" : "UTF-16LE"; }

// iconv's name for `row` holding data of `encoding`; nullptr for UTF-16 whose
// encoding gives no byte order.
const char* RowName(const CharsetRow& row, MQLONG encoding) {
  if (!row.order_from_encoding) return row.iconv_name;
  Order order = IntegerOrder(encoding);
  return order == Order::kUnknown ? nullptr : Utf16Name(order);
}

// Converts `in` from the iconv character set `from` to `to` into `out`. False
// when `in` holds a sequence that is not valid in `from` (or ends within a
// character), or a character that `to` cannot represent.
bool Transcode(const char* from, const char* to, View in, Bytes& out) {
  out.clear();
  if (in.empty()) return true;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  struct Closer {
    iconv_t cd;
    ~Closer() { iconv_close(cd); }
  } closer{cd};
  out.resize(in.size() + 16);
  // iconv takes a non-const input pointer but does not write through it.
  char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in.data()));
  std::size_t src_left = in.size();
  std::size_t done = 0;
  auto step = [&](bool flush) {
    for (;;) {
      char* dst = reinterpret_cast<char*>(out.data()) + done;
      std::size_t dst_left = out.size() - done;
      std::size_t rc =
          flush ? iconv(cd, nullptr, nullptr, &dst, &dst_left) : iconv(cd, &src, &src_left, &dst, &dst_left);
      done = out.size() - dst_left;
      if (rc != static_cast<std::size_t>(-1)) return true;
      if (errno != E2BIG) return false;
      out.resize(out.size() * 2);
    }
  };
  if (!step(false) || !step(true)) return false;
  out.resize(done);
  return true;
}

// ------------------------------------------------------------------ integers

std::uint32_t Load(const unsigned char* p, Order order) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | p[order == Order::kBig ? i : 3 - i];
  return v;
}

MQLONG LoadLong(const unsigned char* p, Order order) { return static_cast<MQLONG>(Load(p, order)); }

void Store(unsigned char* p, std::uint32_t v, Order order) {
  for (int i = 0; i < 4; ++i) p[order == Order::kBig ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutLong(Bytes& out, MQLONG v, Order order) {
  unsigned char b[4];
  Store(b, static_cast<std::uint32_t>(v), order);
  out.insert(out.end(), b, b + 4);
}

// ------------------------------------------------------------------- formats

struct CharField {
  std::uint16_t offset;
  std::uint16_t width;
};

enum class Kind {
  kHeader,  // a header structure; its Format, CodedCharSetId and Encoding describe what follows
  kString,  // character data to the end
  kPcf,     // a command-format header and its parameters, to the end
};

// What a header holds behind its fixed fields, up to its StrucLength.
enum class Tail {
  kNone,
  kNameValueString,    // one character string (MQRFH)
  kNameValueElements,  // NameValueLength and NameValueData pairs (MQRFH2)
  kReferenceStrings,   // strings placed by offset and length fields (MQRMH)
};

// One row per format that the walker knows. For headers: the structure's
// identifier, the length of its fixed part, whether StrucLength gives its
// length (else the fixed part is all of it), where its Encoding,
// CodedCharSetId and Format lie, which fields are integers and which are
// characters (each converted only where the structure's length covers it), and
// what follows its fixed fields.
struct FormatRow {
  const char* format;
  Kind kind;
  const char* struc_id = nullptr;
  std::uint16_t length = 0;
  bool has_struc_length = false;
  std::uint16_t encoding_at = 0;
  std::uint16_t ccsid_at = 0;
  std::uint16_t format_at = 0;
  std::span<const std::uint16_t> ints = {};
  std::span<const CharField> chars = {};
  Tail tail = Tail::kNone;
};

#define VEXAMQ_INT(T, f) static_cast<std::uint16_t>(offsetof(T, f))
#define VEXAMQ_CHARS(T, f) \
  CharField { static_cast<std::uint16_t>(offsetof(T, f)), static_cast<std::uint16_t>(sizeof(T::f)) }
// The fields every header but MQDLH begins with.
#define VEXAMQ_COMMON_INTS(T) \
  VEXAMQ_INT(T, Version), VEXAMQ_INT(T, StrucLength), VEXAMQ_INT(T, Encoding), VEXAMQ_INT(T, CodedCharSetId)
#define VEXAMQ_COMMON_CHARS(T) VEXAMQ_CHARS(T, StrucId), VEXAMQ_CHARS(T, Format)
#define VEXAMQ_PLACES(T) VEXAMQ_INT(T, Encoding), VEXAMQ_INT(T, CodedCharSetId), VEXAMQ_INT(T, Format)

constexpr std::uint16_t kDlhInts[] = {VEXAMQ_INT(MQDLH, Version), VEXAMQ_INT(MQDLH, Reason),
                                      VEXAMQ_INT(MQDLH, Encoding), VEXAMQ_INT(MQDLH, CodedCharSetId),
                                      VEXAMQ_INT(MQDLH, PutApplType)};
constexpr CharField kDlhChars[] = {VEXAMQ_CHARS(MQDLH, StrucId),      VEXAMQ_CHARS(MQDLH, DestQName),
                                   VEXAMQ_CHARS(MQDLH, DestQMgrName), VEXAMQ_CHARS(MQDLH, Format),
                                   VEXAMQ_CHARS(MQDLH, PutApplName),  VEXAMQ_CHARS(MQDLH, PutDate),
                                   VEXAMQ_CHARS(MQDLH, PutTime)};

constexpr std::uint16_t kMdeInts[] = {VEXAMQ_COMMON_INTS(MQMDE),       VEXAMQ_INT(MQMDE, Flags),
                                      VEXAMQ_INT(MQMDE, MsgSeqNumber), VEXAMQ_INT(MQMDE, Offset),
                                      VEXAMQ_INT(MQMDE, MsgFlags),     VEXAMQ_INT(MQMDE, OriginalLength)};
constexpr CharField kMdeChars[] = {VEXAMQ_COMMON_CHARS(MQMDE)};

constexpr std::uint16_t kIihInts[] = {VEXAMQ_COMMON_INTS(MQIIH), VEXAMQ_INT(MQIIH, Flags)};
constexpr CharField kIihChars[] = {
    VEXAMQ_COMMON_CHARS(MQIIH),         VEXAMQ_CHARS(MQIIH, LTermOverride), VEXAMQ_CHARS(MQIIH, MFSMapName),
    VEXAMQ_CHARS(MQIIH, ReplyToFormat), VEXAMQ_CHARS(MQIIH, Authenticator), VEXAMQ_CHARS(MQIIH, TranState),
    VEXAMQ_CHARS(MQIIH, CommitMode),    VEXAMQ_CHARS(MQIIH, SecurityScope), VEXAMQ_CHARS(MQIIH, Reserved)};

constexpr std::uint16_t kCihInts[] = {
    VEXAMQ_COMMON_INTS(MQCIH),           VEXAMQ_INT(MQCIH, Flags),          VEXAMQ_INT(MQCIH, ReturnCode),
    VEXAMQ_INT(MQCIH, CompCode),         VEXAMQ_INT(MQCIH, Reason),         VEXAMQ_INT(MQCIH, UOWControl),
    VEXAMQ_INT(MQCIH, GetWaitInterval),  VEXAMQ_INT(MQCIH, LinkType),       VEXAMQ_INT(MQCIH, OutputDataLength),
    VEXAMQ_INT(MQCIH, FacilityKeepTime), VEXAMQ_INT(MQCIH, ADSDescriptor),  VEXAMQ_INT(MQCIH, ConversationalTask),
    VEXAMQ_INT(MQCIH, TaskEndStatus),    VEXAMQ_INT(MQCIH, CursorPosition), VEXAMQ_INT(MQCIH, ErrorOffset),
    VEXAMQ_INT(MQCIH, InputItem),        VEXAMQ_INT(MQCIH, Reserved4)};
constexpr CharField kCihChars[] = {
    VEXAMQ_COMMON_CHARS(MQCIH),         VEXAMQ_CHARS(MQCIH, Function),          VEXAMQ_CHARS(MQCIH, AbendCode),
    VEXAMQ_CHARS(MQCIH, Authenticator), VEXAMQ_CHARS(MQCIH, Reserved1),         VEXAMQ_CHARS(MQCIH, ReplyToFormat),
    VEXAMQ_CHARS(MQCIH, RemoteSysId),   VEXAMQ_CHARS(MQCIH, RemoteTransId),     VEXAMQ_CHARS(MQCIH, TransactionId),
    VEXAMQ_CHARS(MQCIH, FacilityLike),  VEXAMQ_CHARS(MQCIH, AttentionId),       VEXAMQ_CHARS(MQCIH, StartCode),
    VEXAMQ_CHARS(MQCIH, CancelCode),    VEXAMQ_CHARS(MQCIH, NextTransactionId), VEXAMQ_CHARS(MQCIH, Reserved2),
    VEXAMQ_CHARS(MQCIH, Reserved3)};

constexpr std::uint16_t kRmhInts[] = {VEXAMQ_COMMON_INTS(MQRMH),
                                      VEXAMQ_INT(MQRMH, Flags),
                                      VEXAMQ_INT(MQRMH, SrcEnvLength),
                                      VEXAMQ_INT(MQRMH, SrcEnvOffset),
                                      VEXAMQ_INT(MQRMH, SrcNameLength),
                                      VEXAMQ_INT(MQRMH, SrcNameOffset),
                                      VEXAMQ_INT(MQRMH, DestEnvLength),
                                      VEXAMQ_INT(MQRMH, DestEnvOffset),
                                      VEXAMQ_INT(MQRMH, DestNameLength),
                                      VEXAMQ_INT(MQRMH, DestNameOffset),
                                      VEXAMQ_INT(MQRMH, DataLogicalLength),
                                      VEXAMQ_INT(MQRMH, DataLogicalOffset),
                                      VEXAMQ_INT(MQRMH, DataLogicalOffset2)};
constexpr CharField kRmhChars[] = {VEXAMQ_COMMON_CHARS(MQRMH), VEXAMQ_CHARS(MQRMH, ObjectType)};

constexpr std::uint16_t kWihInts[] = {VEXAMQ_COMMON_INTS(MQWIH), VEXAMQ_INT(MQWIH, Flags)};
constexpr CharField kWihChars[] = {VEXAMQ_COMMON_CHARS(MQWIH), VEXAMQ_CHARS(MQWIH, ServiceName),
                                   VEXAMQ_CHARS(MQWIH, ServiceStep), VEXAMQ_CHARS(MQWIH, Reserved)};

constexpr std::uint16_t kRfhInts[] = {VEXAMQ_COMMON_INTS(MQRFH), VEXAMQ_INT(MQRFH, Flags)};
constexpr CharField kRfhChars[] = {VEXAMQ_COMMON_CHARS(MQRFH)};

constexpr std::uint16_t kRfh2Ints[] = {VEXAMQ_COMMON_INTS(MQRFH2), VEXAMQ_INT(MQRFH2, Flags),
                                       VEXAMQ_INT(MQRFH2, NameValueCCSID)};
constexpr CharField kRfh2Chars[] = {VEXAMQ_COMMON_CHARS(MQRFH2)};

const FormatRow kFormats[] = {
    {MQFMT_STRING, Kind::kString},
    {MQFMT_ADMIN, Kind::kPcf},
    {MQFMT_PCF, Kind::kPcf},
    {MQFMT_EVENT, Kind::kPcf},
    {MQFMT_DEAD_LETTER_HEADER, Kind::kHeader, MQDLH_STRUC_ID, MQDLH_LENGTH_1, false, VEXAMQ_PLACES(MQDLH), kDlhInts,
     kDlhChars},
    {MQFMT_MD_EXTENSION, Kind::kHeader, MQMDE_STRUC_ID, MQMDE_LENGTH_2, true, VEXAMQ_PLACES(MQMDE), kMdeInts,
     kMdeChars},
    {MQFMT_IMS, Kind::kHeader, MQIIH_STRUC_ID, MQIIH_LENGTH_1, true, VEXAMQ_PLACES(MQIIH), kIihInts, kIihChars},
    {MQFMT_CICS, Kind::kHeader, MQCIH_STRUC_ID, MQCIH_LENGTH_1, true, VEXAMQ_PLACES(MQCIH), kCihInts, kCihChars},
    {MQFMT_REF_MSG_HEADER, Kind::kHeader, MQRMH_STRUC_ID, MQRMH_LENGTH_1, true, VEXAMQ_PLACES(MQRMH), kRmhInts,
     kRmhChars, Tail::kReferenceStrings},
    {MQFMT_WORK_INFO_HEADER, Kind::kHeader, MQWIH_STRUC_ID, MQWIH_LENGTH_1, true, VEXAMQ_PLACES(MQWIH), kWihInts,
     kWihChars},
    {MQFMT_RF_HEADER, Kind::kHeader, MQRFH_STRUC_ID, MQRFH_STRUC_LENGTH_FIXED, true, VEXAMQ_PLACES(MQRFH), kRfhInts,
     kRfhChars, Tail::kNameValueString},
    {MQFMT_RF_HEADER_2, Kind::kHeader, MQRFH_STRUC_ID, MQRFH_STRUC_LENGTH_FIXED_2, true, VEXAMQ_PLACES(MQRFH2),
     kRfh2Ints, kRfh2Chars, Tail::kNameValueElements},
};

#undef VEXAMQ_PLACES
#undef VEXAMQ_COMMON_CHARS
#undef VEXAMQ_COMMON_INTS
#undef VEXAMQ_CHARS
#undef VEXAMQ_INT

// Every header but MQDLH keeps its StrucLength here.
constexpr std::size_t kStrucLengthAt = offsetof(MQMDE, StrucLength);

const FormatRow* FindFormat(std::string_view format) {
  for (const FormatRow& row : kFormats)
    if (format == std::string_view(row.format, MQ_FORMAT_LENGTH)) return &row;
  return nullptr;
}

// ------------------------------------------------------------------- walking

// The format, character set and encoding of one part of a message, as the
// descriptor or the header in front of it names them.
struct Part {
  std::string format;
  MQLONG ccsid = 0;
  MQLONG encoding = 0;
};

// How a part's integers are read and written.
struct IntStep {
  Order from = kNativeOrder;
  Order to = kNativeOrder;
};

// Appends `v`, its first `count` integers in the step's target byte order.
void CopyWithInts(View v, std::size_t count, const IntStep& ints, Bytes& out) {
  for (std::size_t i = 0; i < count; ++i) PutLong(out, LoadLong(v.data() + 4 * i, ints.from), ints.to);
  out.insert(out.end(), v.begin() + static_cast<std::ptrdiff_t>(4 * count), v.end());
}

// How a part's characters go to the target: iconv names, or none when they
// stay as they are.
struct CharStep {
  const char* from = nullptr;
  const char* to = nullptr;
};

// Decodes an identifier (a structure id, a format name) held in `field` in
// the character set `ccsid`; empty when it cannot be decoded.
std::string Text(View field, MQLONG ccsid, MQLONG encoding) {
  const CharsetRow* row = FindCharset(ccsid);
  const char* name = row ? RowName(*row, encoding) : nullptr;
  if (!name) return std::string(field.begin(), field.end());
  Bytes text;
  if (!Transcode(name, "UTF-8", field, text)) return {};
  return std::string(text.begin(), text.end());
}

// One space in the iconv character set `name`.
Bytes Blank(const char* name) {
  static const unsigned char kSpace[] = {' '};
  Bytes blank;
  if (!Transcode("UTF-8", name, kSpace, blank) || blank.empty()) blank.assign(1, ' ');
  return blank;
}

// Converts a fixed-width character field into `out`, the same width. A
// shorter result is padded with blanks; a longer one is tried again without
// the field's trailing blanks and whatever follows its first zero character,
// and padded with zero bytes where the field held them.
MQLONG ConvertField(const CharStep& step, View in, unsigned char* out) {
  if (in.empty()) return MQRC_NONE;
  if (!step.from) {
    std::memcpy(out, in.data(), in.size());
    return MQRC_NONE;
  }
  Bytes converted;
  if (!Transcode(step.from, step.to, in, converted)) return MQRC_NOT_CONVERTED;
  bool zero_filled = false;
  if (converted.size() != in.size()) {
    const Bytes blank = Blank(step.from);
    const std::size_t unit = blank.size();
    std::size_t end = 0;
    while (end + unit <= in.size() &&
           !std::all_of(in.begin() + end, in.begin() + end + unit, [](unsigned char c) { return c == 0; }))
      end += unit;
    zero_filled = end + unit <= in.size();
    while (end >= unit && std::equal(blank.begin(), blank.end(), in.begin() + end - unit)) end -= unit;
    if (!Transcode(step.from, step.to, in.first(end), converted)) return MQRC_NOT_CONVERTED;
    if (converted.size() > in.size()) return MQRC_CONVERTED_STRING_TOO_BIG;
  }
  if (!converted.empty()) std::memcpy(out, converted.data(), converted.size());
  std::size_t at = converted.size();
  if (!zero_filled && at < in.size()) {
    const Bytes blank = Blank(step.to);
    for (; at + blank.size() <= in.size(); at += blank.size()) std::memcpy(out + at, blank.data(), blank.size());
  }
  std::memset(out + at, 0, in.size() - at);
  return MQRC_NONE;
}

class Walker {
 public:
  Walker(MQLONG ccsid, MQLONG encoding) : ccsid_(ccsid), encoding_(encoding) {}

  // Converts `in`, whose first part is `part`, appending the result to `out`.
  MQLONG Run(Part part, View in, Bytes& out) const {
    std::size_t pos = 0;
    for (;;) {
      View rest = in.subspan(pos);
      if (rest.empty()) return MQRC_NONE;
      const FormatRow* row = FindFormat(part.format);
      if (!row) return Opaque(part, rest, out);
      switch (row->kind) {
        case Kind::kString:
          return String(part, rest, out);
        case Kind::kPcf:
          return Pcf(part, rest, out);
        case Kind::kHeader:
          if (MQLONG rc = Header(*row, part, rest, out, pos); rc != MQRC_NONE) return rc;
          break;
      }
    }
  }

 private:
  MQLONG PlanInts(MQLONG encoding, IntStep& step) const {
    Order from = IntegerOrder(encoding);
    Order to = IntegerOrder(encoding_);
    if (encoding == encoding_ || (from == to && from != Order::kUnknown)) {
      // Nothing to swap; data whose encoding says no order is read as this machine's.
      step.from = step.to = from == Order::kUnknown ? kNativeOrder : from;
      return MQRC_NONE;
    }
    if (from == Order::kUnknown) return MQRC_SOURCE_INTEGER_ENC_ERROR;
    if (to == Order::kUnknown) return MQRC_TARGET_INTEGER_ENC_ERROR;
    step.from = from;
    step.to = to;
    return MQRC_NONE;
  }

  MQLONG PlanChars(MQLONG ccsid, MQLONG encoding, CharStep& step) const {
    step = {};
    if (ccsid == MQCCSI_Q_MGR) ccsid = kQueueManagerCcsid;
    const CharsetRow* from = FindCharset(ccsid);
    if (ccsid == ccsid_ && (!from || !from->order_from_encoding || IntegerOrder(encoding) == IntegerOrder(encoding_)))
      return MQRC_NONE;
    if (!from) return MQRC_SOURCE_CCSID_ERROR;
    const CharsetRow* to = FindCharset(ccsid_);
    step.from = RowName(*from, encoding);
    if (!step.from) return MQRC_SOURCE_INTEGER_ENC_ERROR;
    if (!to) return MQRC_TARGET_CCSID_ERROR;
    step.to = RowName(*to, encoding_);
    if (!step.to) return MQRC_TARGET_INTEGER_ENC_ERROR;
    if (std::strcmp(step.from, step.to) == 0) step = {};
    return MQRC_NONE;
  }

  // Data of no format, or of one this queue manager cannot convert: fine only
  // when it is already as asked.
  MQLONG Opaque(const Part& part, View in, Bytes& out) const {
    MQLONG ccsid = part.ccsid == MQCCSI_Q_MGR ? kQueueManagerCcsid : part.ccsid;
    if (ccsid != ccsid_ || part.encoding != encoding_) return MQRC_FORMAT_ERROR;
    out.insert(out.end(), in.begin(), in.end());
    return MQRC_NONE;
  }

  MQLONG String(const Part& part, View in, Bytes& out) const {
    CharStep chars;
    if (MQLONG rc = PlanChars(part.ccsid, part.encoding, chars); rc != MQRC_NONE) return rc;
    if (!chars.from) {
      out.insert(out.end(), in.begin(), in.end());
      return MQRC_NONE;
    }
    Bytes converted;
    if (!Transcode(chars.from, chars.to, in, converted)) return MQRC_NOT_CONVERTED;
    out.insert(out.end(), converted.begin(), converted.end());
    return MQRC_NONE;
  }

  // One header at the start of `in`: converted into `out`; `pos` moves past
  // it and `part` becomes what follows it.
  MQLONG Header(const FormatRow& row, Part& part, View in, Bytes& out, std::size_t& pos) const {
    IntStep ints;
    CharStep chars;
    if (MQLONG rc = PlanInts(part.encoding, ints); rc != MQRC_NONE) return rc;
    if (MQLONG rc = PlanChars(part.ccsid, part.encoding, chars); rc != MQRC_NONE) return rc;
    if (in.size() < row.length) return MQRC_FORMAT_ERROR;
    std::size_t length = row.length;
    if (row.has_struc_length) {
      MQLONG given = LoadLong(in.data() + kStrucLengthAt, ints.from);
      if (given < row.length || static_cast<std::size_t>(given) > in.size()) return MQRC_FORMAT_ERROR;
      length = static_cast<std::size_t>(given);
    }
    if (Text(in.first(4), part.ccsid, part.encoding) != row.struc_id) return MQRC_FORMAT_ERROR;

    const MQLONG next_ccsid = LoadLong(in.data() + row.ccsid_at, ints.from);
    Part next;
    next.format = Text(in.subspan(row.format_at, MQ_FORMAT_LENGTH), part.ccsid, part.encoding);
    next.ccsid = next_ccsid == MQCCSI_INHERIT ? part.ccsid : next_ccsid;
    next.encoding = LoadLong(in.data() + row.encoding_at, ints.from);

    const std::size_t base = out.size();
    out.insert(out.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(length));
    unsigned char* header = out.data() + base;
    for (std::uint16_t at : row.ints)
      if (at + 4u <= length) Store(header + at, Load(in.data() + at, ints.from), ints.to);
    for (CharField f : row.chars) {
      if (f.offset + f.width > length) continue;
      if (MQLONG rc = ConvertField(chars, in.subspan(f.offset, f.width), header + f.offset); rc != MQRC_NONE) return rc;
    }
    if (MQLONG rc = Tail(row, ints, chars, in.first(length), header); rc != MQRC_NONE) return rc;
    // What follows is converted too, so the header now names the target.
    Store(header + row.encoding_at, static_cast<std::uint32_t>(encoding_), ints.to);
    if (next_ccsid != MQCCSI_INHERIT) Store(header + row.ccsid_at, static_cast<std::uint32_t>(ccsid_), ints.to);
    pos += length;
    part = std::move(next);
    return MQRC_NONE;
  }

  // The part of a header behind its fixed fields (`in` is the whole header).
  MQLONG Tail(const FormatRow& row, const IntStep& ints, const CharStep& chars, View in, unsigned char* header) const {
    switch (row.tail) {
      case Tail::kNone:
        return MQRC_NONE;
      case Tail::kNameValueString:
        return ConvertField(chars, in.subspan(row.length), header + row.length);
      case Tail::kNameValueElements: {
        // The name/value data stays in its own NameValueCCSID; only UTF-16
        // follows the header's byte order.
        const CharsetRow* nv = FindCharset(LoadLong(in.data() + offsetof(MQRFH2, NameValueCCSID), ints.from));
        CharStep swap;
        if (nv && nv->order_from_encoding && ints.from != ints.to) swap = {Utf16Name(ints.from), Utf16Name(ints.to)};
        for (std::size_t at = row.length; at < in.size();) {
          if (in.size() - at < 4) return MQRC_FORMAT_ERROR;
          MQLONG n = LoadLong(in.data() + at, ints.from);
          if (n < 0 || static_cast<std::size_t>(n) > in.size() - at - 4) return MQRC_FORMAT_ERROR;
          Store(header + at, static_cast<std::uint32_t>(n), ints.to);
          if (swap.from) {
            Bytes swapped;
            View data = in.subspan(at + 4, static_cast<std::size_t>(n));
            if (!Transcode(swap.from, swap.to, data, swapped) || swapped.size() != data.size())
              return MQRC_NOT_CONVERTED;
            std::memcpy(header + at + 4, swapped.data(), swapped.size());
          }
          at += 4 + static_cast<std::size_t>(n);
        }
        return MQRC_NONE;
      }
      case Tail::kReferenceStrings: {
        static constexpr std::pair<std::size_t, std::size_t> kStrings[] = {
            {offsetof(MQRMH, SrcEnvLength), offsetof(MQRMH, SrcEnvOffset)},
            {offsetof(MQRMH, SrcNameLength), offsetof(MQRMH, SrcNameOffset)},
            {offsetof(MQRMH, DestEnvLength), offsetof(MQRMH, DestEnvOffset)},
            {offsetof(MQRMH, DestNameLength), offsetof(MQRMH, DestNameOffset)},
        };
        for (auto [length_at, offset_at] : kStrings) {
          MQLONG n = LoadLong(in.data() + length_at, ints.from);
          MQLONG offset = LoadLong(in.data() + offset_at, ints.from);
          if (n == 0) continue;
          if (n < 0 || offset < row.length || static_cast<std::size_t>(offset) > in.size() ||
              static_cast<std::size_t>(n) > in.size() - static_cast<std::size_t>(offset))
            return MQRC_FORMAT_ERROR;
          View string = in.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
          if (MQLONG rc = ConvertField(chars, string, header + offset); rc != MQRC_NONE) return rc;
        }
        return MQRC_NONE;
      }
    }
    return MQRC_NONE;
  }

  // A command-format message: MQCFH, then parameters up to the end (the
  // header's ParameterCount is not relied upon).
  MQLONG Pcf(const Part& part, View in, Bytes& out) const {
    IntStep ints;
    if (MQLONG rc = PlanInts(part.encoding, ints); rc != MQRC_NONE) return rc;
    if (in.size() < MQCFH_STRUC_LENGTH) return MQRC_FORMAT_ERROR;
    const MQLONG header_length = LoadLong(in.data() + offsetof(MQCFH, StrucLength), ints.from);
    if (header_length < MQCFH_STRUC_LENGTH || static_cast<std::size_t>(header_length) > in.size())
      return MQRC_FORMAT_ERROR;
    CopyWithInts(in.first(static_cast<std::size_t>(header_length)), sizeof(MQCFH) / 4, ints, out);

    for (std::size_t pos = static_cast<std::size_t>(header_length); pos < in.size();) {
      View p = in.subspan(pos);
      if (p.size() < 8) return MQRC_FORMAT_ERROR;
      const MQLONG type = LoadLong(p.data(), ints.from);
      const MQLONG length = LoadLong(p.data() + offsetof(MQCFIN, StrucLength), ints.from);
      // The parameter's StrucLength holds at least `need` bytes and stays within the message.
      auto fits = [&](std::int64_t need) { return need <= length && static_cast<std::size_t>(length) <= p.size(); };
      switch (type) {
        case MQCFT_INTEGER:
          if (!fits(MQCFIN_STRUC_LENGTH)) return MQRC_FORMAT_ERROR;
          CopyWithInts(p.first(static_cast<std::size_t>(length)), sizeof(MQCFIN) / 4, ints, out);
          break;
        case MQCFT_INTEGER_LIST: {
          if (!fits(MQCFIL_STRUC_LENGTH_FIXED)) return MQRC_FORMAT_ERROR;
          const MQLONG count = LoadLong(p.data() + offsetof(MQCFIL, Count), ints.from);
          if (count < 0 || !fits(MQCFIL_STRUC_LENGTH_FIXED + 4 * static_cast<std::int64_t>(count)))
            return MQRC_FORMAT_ERROR;
          CopyWithInts(p.first(static_cast<std::size_t>(length)), sizeof(MQCFIL) / 4 + static_cast<std::size_t>(count),
                       ints, out);
          break;
        }
        case MQCFT_STRING:
        case MQCFT_STRING_LIST:
          if (MQLONG rc = PcfStrings(part, ints, p, out); rc != MQRC_NONE) return rc;
          break;
        default:
          return MQRC_FORMAT_ERROR;
      }
      pos += static_cast<std::size_t>(length);
    }
    return MQRC_NONE;
  }

  // An MQCFST or MQCFSL parameter at the start of `p`. Its strings are in the
  // character set it names, or the message's when it names none (0); their
  // converted form sets StringLength and StrucLength (kept a multiple of 4
  // when it was one; a list's shorter strings get blanks).
  MQLONG PcfStrings(const Part& part, const IntStep& ints, View p, Bytes& out) const {
    auto load = [&](std::size_t at) { return LoadLong(p.data() + at, ints.from); };
    const MQLONG type = load(offsetof(MQCFST, Type));
    const MQLONG length = load(offsetof(MQCFST, StrucLength));
    const bool list = type == MQCFT_STRING_LIST;
    const std::size_t fixed = list ? MQCFSL_STRUC_LENGTH_FIXED : MQCFST_STRUC_LENGTH_FIXED;
    const MQLONG ccsid = load(offsetof(MQCFST, CodedCharSetId));
    const MQLONG count = list ? load(offsetof(MQCFSL, Count)) : 1;
    const MQLONG string_length = load(list ? offsetof(MQCFSL, StringLength) : offsetof(MQCFST, StringLength));
    if (length < static_cast<MQLONG>(fixed) || static_cast<std::size_t>(length) > p.size() || count < 0 ||
        string_length < 0 || static_cast<std::int64_t>(fixed) + std::int64_t{count} * string_length > length)
      return MQRC_FORMAT_ERROR;

    CharStep chars;
    if (MQLONG rc = PlanChars(ccsid == MQCCSI_DEFAULT ? part.ccsid : ccsid, part.encoding, chars); rc != MQRC_NONE)
      return rc;
    if (!chars.from) {
      CopyWithInts(p.first(static_cast<std::size_t>(length)), fixed / 4, ints, out);
      return MQRC_NONE;
    }
    std::vector<Bytes> strings(static_cast<std::size_t>(count));
    std::size_t width = 0;
    for (std::size_t i = 0; i < strings.size(); ++i) {
      View s = p.subspan(fixed + i * static_cast<std::size_t>(string_length), static_cast<std::size_t>(string_length));
      if (!Transcode(chars.from, chars.to, s, strings[i])) return MQRC_NOT_CONVERTED;
      width = std::max(width, strings[i].size());
    }
    std::size_t new_length = fixed + strings.size() * width;
    if (length % 4 == 0) new_length = (new_length + 3) / 4 * 4;
    if (new_length > static_cast<std::size_t>(std::numeric_limits<MQLONG>::max())) return MQRC_NOT_CONVERTED;

    const std::size_t start = out.size();
    PutLong(out, type, ints.to);
    PutLong(out, static_cast<MQLONG>(new_length), ints.to);
    PutLong(out, load(offsetof(MQCFST, Parameter)), ints.to);
    PutLong(out, ccsid == MQCCSI_DEFAULT ? ccsid : ccsid_, ints.to);
    if (list) PutLong(out, count, ints.to);
    PutLong(out, static_cast<MQLONG>(width), ints.to);
    const Bytes blank = Blank(chars.to);
    for (const Bytes& s : strings) {
      out.insert(out.end(), s.begin(), s.end());
      std::size_t at = s.size();
      for (; at + blank.size() <= width; at += blank.size()) out.insert(out.end(), blank.begin(), blank.end());
      out.resize(out.size() + (width - at), 0);
    }
    out.resize(start + new_length, 0);
    return MQRC_NONE;
  }

  MQLONG ccsid_;     // the target character set, resolved
  MQLONG encoding_;  // the target encoding
};

}  // namespace

const char* CharsetName(MQLONG ccsid, MQLONG encoding) {
  const CharsetRow* row = FindCharset(ccsid);
  return row ? RowName(*row, encoding) : nullptr;
}

Conversion ConvertMessage(const MQMD& md, std::span<const unsigned char> body, MQLONG ccsid, MQLONG encoding) {
  Conversion result;
  if (ccsid == MQCCSI_Q_MGR) ccsid = kQueueManagerCcsid;
  const MQLONG source_ccsid = md.CodedCharSetId == MQCCSI_Q_MGR ? kQueueManagerCcsid : md.CodedCharSetId;
  if (source_ccsid == ccsid && md.Encoding == encoding) return result;
  Part first{std::string(md.Format, MQ_FORMAT_LENGTH), source_ccsid, md.Encoding};
  Bytes out;
  result.reason = Walker(ccsid, encoding).Run(std::move(first), body, out);
  if (result.reason == MQRC_NONE && out.size() > static_cast<std::size_t>(std::numeric_limits<MQLONG>::max()))
    result.reason = MQRC_NOT_CONVERTED;
  if (result.reason == MQRC_NONE) {
    result.rewritten = true;
    result.data = std::move(out);
  }
  return result;
}

Delivery PrepareDelivery(const MQMD& md, std::vector<unsigned char> body, const DeliveryRequest& request) {
  Delivery d;
  d.ccsid = md.CodedCharSetId;
  d.encoding = md.Encoding;
  const std::size_t room = request.buffer_length;
  const std::size_t length = body.size();
  const MQLONG truncated = request.accept_truncated ? MQRC_TRUNCATED_MSG_ACCEPTED : MQRC_TRUNCATED_MSG_FAILED;
  MQLONG not_converted = MQRC_NONE;
  if (request.convert) {
    Conversion c = ConvertMessage(md, body, request.ccsid, request.encoding);
    if (c.reason != MQRC_NONE) {
      not_converted = c.reason;
    } else if (c.rewritten && length <= room && c.data.size() > room) {
      // Taken off the queue already: the caller gets it whole, as it was.
      d.data = std::move(body);
      d.data_length = length;
      d.reason = MQRC_CONVERTED_MSG_TOO_BIG;
      return d;
    } else {
      d.ccsid = request.ccsid == MQCCSI_Q_MGR ? kQueueManagerCcsid : request.ccsid;
      d.encoding = request.encoding;
      if (c.rewritten) {
        const std::size_t converted = c.data.size();
        d.data = std::move(c.data);
        if (length > room && !request.accept_truncated) {
          d.data_length = std::max(length, converted);
          d.reason = MQRC_TRUNCATED_MSG_FAILED;
        } else {
          d.data_length = converted;
          d.reason = converted > room ? MQRC_TRUNCATED_MSG_ACCEPTED : MQRC_NONE;
        }
        return d;
      }
    }
  }
  d.data = std::move(body);
  d.data_length = length;
  d.reason = length > room ? truncated : not_converted;
  return d;
}

}  // namespace vexamq
