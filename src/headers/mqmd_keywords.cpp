#include "headers/mqmd_keywords.h"

#include "run/record.h"

namespace vexa {

bool IsMQMDKeywordRecord(std::string_view record) {
  if (!BeginsWith(record, "MQMD")) return false;
  if (record.size() == 4) return true;
  const char next = record[4];
  return next == ' ' || next == '\t' || next == '\n';
}

bool ProcessMQMDKeyword(std::string_view, int) { return false; }

}  // namespace vexa
