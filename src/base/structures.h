// The structure table: one row per kind of structure a script can lay into a
// message, and everything the program knows about the kind: its keyword and
// how it is matched, its size and default bytes, what its defaults do to the
// current character set, what opening it does to the grammar, and what a data
// section that belongs to it is, with the length rule ENDDATA applies. The
// reader, the header arena and the data sections all work from these rows; a
// new kind is a new row.
#pragma once

#include <vexamq/mqi.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace vexa {

// The kinds, in the order in which the script reader offers a record to their
// keyword sets. Each has the row of the same index in kStructures.
enum class StructureKind : std::uint8_t {
  MQMD,
  MQMDE,
  MQDLH,
  MQIIH,
  MQCIH,
  MQRMH,
  MQWIH,
  MQSAPH,
  MQRFH,
  MQRFH2,
  MQCFH,
  MQCFIN,
  MQCFST,
  MQCFIL,
  MQCFSL,
  kinds,  // not a kind: how many kinds there are
};

inline constexpr std::size_t Index(StructureKind kind) { return static_cast<std::size_t>(kind); }

// How a structure's keyword is recognised at the start of a record.
enum class KeywordMatch : std::uint8_t {
  Prefix,  // the record begins with the keyword; whatever follows does not matter
  Word,    // the keyword followed by a blank, a tab, a line end or nothing
};

// Where the keyword may stand, and what opening the structure does.
enum class Role : std::uint8_t {
  Descriptor,    // a message descriptor laid in the message: MQMD keywords fill it; no message length
  Header,        // a header: recognised where header keywords are allowed
  PcfHeader,     // a header after which PCF parameter keywords are allowed
  PcfParameter,  // recognised where PCF keywords are allowed; header keywords end until ENDDATA
};

// What the structure's default CodedCharSetId does to the current character set.
enum class CharacterSetRule : std::uint8_t {
  Left,                // nothing (no CodedCharSetId, or one that does not count)
  Taken,               // the default becomes the current character set
  InheritedInGetMode,  // in get-and-compare mode the field takes the current character set
};

// What a data section that belongs to the structure is: how its records are
// appended and which length fields ENDDATA completes.
enum class DataRule : std::uint8_t {
  None,              // the structure has no data of its own
  NameValueString,   // MQRFH: the name/value string; StrucLength
  NameValueElement,  // MQRFH2: one name/value element; StrucLength and the element's NameValueLength
  String,            // MQCFST: the string; StrucLength and StringLength
  IntegerList,       // MQCFIL: 32-bit values read from the text; StrucLength and Count
  StringList,        // MQCFSL: strings of one length; StrucLength, StringLength and Count
};

inline constexpr std::int32_t kNoField = -1;

struct StructureRow {
  StructureKind kind;
  std::string_view keyword;
  KeywordMatch match = KeywordMatch::Prefix;
  Role role = Role::Header;
  std::int32_t size = 0;                   // bytes it takes in the message
  std::span<const std::uint8_t> defaults;  // its bytes as laid, `size` of them
  CharacterSetRule characterSet = CharacterSetRule::Left;
  std::int32_t codedCharSetId = kNoField;  // offset of its CodedCharSetId
  bool addsToStructureLength = false;      // its start adds its size to structureLength instead of setting it
  DataRule data = DataRule::None;
  bool marksDataInProgress = false;      // opening it makes the next data section its data
  bool staysOpenForData = false;         // STARTDATA leaves it open: its data records follow its rule
  bool takesElements = false;            // opening it starts an element list that ENDDATA keeps open
  bool closedWhileElementsGoOn = false;  // ENDDATA closes it while an element list goes on
};

// ------------------------------------------------------------ defaults

// A structure's bytes as the machine lays them.
template <typename T>
constexpr std::array<std::uint8_t, sizeof(T)> Bytes(const T& structure) {
  return std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(structure);
}

// The message descriptor's defaults: the put descriptor's, and those of every
// MQMD a script lays in the message.
inline constexpr MQMD kDefaultMQMD = [] {
  MQMD md = {MQMD_DEFAULT};
  md.Version = MQMD_VERSION_2;
  md.PutApplType = MQAT_WINDOWS_NT;
  return md;
}();

namespace defaults {
inline constexpr auto kMQMD = Bytes(kDefaultMQMD);
inline constexpr auto kMQMDE = Bytes(MQMDE{MQMDE_DEFAULT});
inline constexpr auto kMQDLH = Bytes(MQDLH{MQDLH_DEFAULT});
inline constexpr auto kMQIIH = Bytes(MQIIH{MQIIH_DEFAULT});
inline constexpr auto kMQCIH = Bytes(MQCIH{MQCIH_DEFAULT});
inline constexpr auto kMQRMH = Bytes(MQRMH{MQRMH_DEFAULT});  // StrucLength stays 0 unless the script sets it
inline constexpr auto kMQWIH = Bytes([] {
  MQWIH wih = {MQWIH_DEFAULT};
  wih.StrucLength = 0;  // stays 0 unless the script sets it
  return wih;
}());
inline constexpr auto kMQSAPH = Bytes(MQSAPH{MQSAPH_DEFAULT});
inline constexpr auto kMQRFH = Bytes(MQRFH{MQRFH_DEFAULT});
inline constexpr auto kMQRFH2 = Bytes([] {
  MQRFH2 rfh2 = {MQRFH2_DEFAULT};
  rfh2.CodedCharSetId = MQCCSI_INHERIT;
  rfh2.NameValueCCSID = 437;
  return rfh2;
}());
inline constexpr auto kMQCFH = Bytes(MQCFH{MQCFH_DEFAULT});
inline constexpr auto kMQCFIN = Bytes(MQCFIN{MQCFIN_DEFAULT});
inline constexpr auto kMQCFST = Bytes(MQCFST{MQCFST_DEFAULT});
inline constexpr auto kMQCFIL = Bytes(MQCFIL{MQCFIL_DEFAULT});
inline constexpr auto kMQCFSL = Bytes(MQCFSL{MQCFSL_DEFAULT});
}  // namespace defaults

// ------------------------------------------------------------ the table

#define VEXA_LAYOUT(type) .size = sizeof(type), .defaults = defaults::k##type
#define VEXA_CCSID(type, rule) .characterSet = CharacterSetRule::rule, .codedCharSetId = offsetof(type, CodedCharSetId)

inline constexpr StructureRow kStructures[] = {
    {.kind = StructureKind::MQMD,
     .keyword = "MQMD",
     .match = KeywordMatch::Word,
     .role = Role::Descriptor,
     VEXA_LAYOUT(MQMD),
     VEXA_CCSID(MQMD, Taken)},
    {.kind = StructureKind::MQMDE, .keyword = "MQMDE", VEXA_LAYOUT(MQMDE), VEXA_CCSID(MQMDE, Taken)},
    {.kind = StructureKind::MQDLH, .keyword = "MQDLH", VEXA_LAYOUT(MQDLH), VEXA_CCSID(MQDLH, Taken)},
    {.kind = StructureKind::MQIIH, .keyword = "MQIIH", VEXA_LAYOUT(MQIIH), VEXA_CCSID(MQIIH, Taken)},
    {.kind = StructureKind::MQCIH, .keyword = "MQCIH", VEXA_LAYOUT(MQCIH), VEXA_CCSID(MQCIH, Taken)},
    {.kind = StructureKind::MQRMH, .keyword = "MQRMH", VEXA_LAYOUT(MQRMH), VEXA_CCSID(MQRMH, Taken)},
    {.kind = StructureKind::MQWIH, .keyword = "MQWIH", VEXA_LAYOUT(MQWIH), VEXA_CCSID(MQWIH, Taken)},
    {.kind = StructureKind::MQSAPH, .keyword = "MQSAPH", VEXA_LAYOUT(MQSAPH), VEXA_CCSID(MQSAPH, Left)},
    {.kind = StructureKind::MQRFH,
     .keyword = "MQRFH",
     VEXA_LAYOUT(MQRFH),
     VEXA_CCSID(MQRFH, Taken),
     .addsToStructureLength = true,
     .data = DataRule::NameValueString,
     .closedWhileElementsGoOn = true},
    {.kind = StructureKind::MQRFH2,
     .keyword = "MQRFH2",
     VEXA_LAYOUT(MQRFH2),
     VEXA_CCSID(MQRFH2, InheritedInGetMode),
     .addsToStructureLength = true,
     .data = DataRule::NameValueElement,
     .takesElements = true},
    {.kind = StructureKind::MQCFH,
     .keyword = "MQCFH",
     .role = Role::PcfHeader,
     VEXA_LAYOUT(MQCFH),
     .closedWhileElementsGoOn = true},
    {.kind = StructureKind::MQCFIN,
     .keyword = "MQCFIN",
     .role = Role::PcfParameter,
     VEXA_LAYOUT(MQCFIN),
     .closedWhileElementsGoOn = true},
    {.kind = StructureKind::MQCFST,
     .keyword = "MQCFST",
     .role = Role::PcfParameter,
     VEXA_LAYOUT(MQCFST),
     VEXA_CCSID(MQCFST, Taken),
     .data = DataRule::String,
     .marksDataInProgress = true,
     .closedWhileElementsGoOn = true},
    {.kind = StructureKind::MQCFIL,
     .keyword = "MQCFIL",
     .role = Role::PcfParameter,
     VEXA_LAYOUT(MQCFIL),
     .data = DataRule::IntegerList,
     .marksDataInProgress = true,
     .staysOpenForData = true,
     .closedWhileElementsGoOn = true},
    {.kind = StructureKind::MQCFSL,
     .keyword = "MQCFSL",
     .role = Role::PcfParameter,
     VEXA_LAYOUT(MQCFSL),
     VEXA_CCSID(MQCFSL, Left),
     .data = DataRule::StringList,
     .marksDataInProgress = true,
     .staysOpenForData = true,
     .closedWhileElementsGoOn = true},
};

#undef VEXA_LAYOUT
#undef VEXA_CCSID

inline constexpr std::size_t kStructureKinds = std::size(kStructures);

inline constexpr const StructureRow& Row(StructureKind kind) { return kStructures[Index(kind)]; }

// True when the record begins with the row's keyword by the row's match rule.
constexpr bool MatchesKeyword(const StructureRow& row, std::string_view record) {
  if (!record.starts_with(row.keyword)) return false;
  if (row.match == KeywordMatch::Prefix || record.size() == row.keyword.size()) return true;
  const char next = record[row.keyword.size()];
  return next == ' ' || next == '\t' || next == '\n';
}

// The row of the longest keyword among the rows whose role `accepts` that
// begins the record, or none. Where one keyword begins with another (MQRFH2,
// MQRFH), the longer one is therefore the one recognised.
template <typename Accepts>
constexpr const StructureRow* RecogniseKeyword(std::string_view record, Accepts&& accepts) {
  const StructureRow* found = nullptr;
  for (const StructureRow& row : kStructures) {
    if (!accepts(row.role) || !MatchesKeyword(row, record)) continue;
    if (found == nullptr || row.keyword.size() > found->keyword.size()) found = &row;
  }
  return found;
}

// ------------------------------------------------------------ table checks

// One row per kind, each at its kind's index, with defaults of its size.
constexpr bool OneRowPerKind(std::span<const StructureRow> rows) {
  if (rows.size() != Index(StructureKind::kinds)) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StructureRow& row = rows[i];
    if (Index(row.kind) != i || row.size <= 0 || row.defaults.size() != static_cast<std::size_t>(row.size)) {
      return false;
    }
  }
  return true;
}

// No two kinds share a keyword, so a record names at most one kind.
constexpr bool KeywordsDistinct(std::span<const StructureRow> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].keyword.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[i].keyword == rows[j].keyword) return false;
    }
  }
  return true;
}

// Each row's facts agree with one another: a character-set rule has a
// CodedCharSetId inside the structure to act on; only list structures stay
// open for their data; only structures with data of their own mark it in
// progress; element lists are the name/value elements'.
constexpr bool RowsConsistent(std::span<const StructureRow> rows) {
  for (const StructureRow& row : rows) {
    if (row.characterSet != CharacterSetRule::Left && (row.codedCharSetId < 0 || row.codedCharSetId + 4 > row.size)) {
      return false;
    }
    const bool list = row.data == DataRule::IntegerList || row.data == DataRule::StringList;
    if (row.staysOpenForData && !list) return false;
    if (row.marksDataInProgress && !(list || row.data == DataRule::String)) return false;
    if (row.takesElements != (row.data == DataRule::NameValueElement)) return false;
    if (row.takesElements && row.closedWhileElementsGoOn) return false;
  }
  return true;
}

static_assert(OneRowPerKind(kStructures), "every kind has its row, at its own index, with defaults of its size");
static_assert(KeywordsDistinct(kStructures));
static_assert(RowsConsistent(kStructures));
static_assert(Row(StructureKind::MQSAPH).size == 108 && Row(StructureKind::MQMD).size == 364);

}  // namespace vexa
