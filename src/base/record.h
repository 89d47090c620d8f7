// Small helpers over one script record (a line, its line end included when
// the script had one).
#pragma once

#include <string_view>

namespace vexa {

// True when the record begins with the keyword's characters, compared
// case-sensitively over the keyword's own length.
inline bool BeginsWith(std::string_view record, std::string_view keyword) {
  return record.size() >= keyword.size() && record.compare(0, keyword.size(), keyword) == 0;
}

}  // namespace vexa
