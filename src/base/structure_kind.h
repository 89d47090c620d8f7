// The kinds of structure a script can lay into a message, in the order in
// which the script reader offers a record to their keyword sets.
#pragma once

#include <cstddef>

namespace vexa {

enum class StructureKind : int {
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
};

inline constexpr std::size_t kStructureKinds = 15;

inline constexpr std::size_t Index(StructureKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace vexa
