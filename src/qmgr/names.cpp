// Name validation, fixed-width field helpers and the on-disk layout of
// queue managers.
#include "qmgr/names.h"

#include <cstdlib>
#include <cstring>

namespace vexamq {

namespace {
constexpr std::string_view kDbSuffix = ".qmdb";

// Letters, digits and '_' are the only characters QueueManagerPath writes unescaped; IsValidName
// also allows '.', '/' and '%'.
bool IsPlainChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    if (!IsPlainChar(c) && c != '.' && c != '/' && c != '%') return false;
  }
  return true;
}

// The NUL scan stops at `width`, so the field need not be NUL-terminated; e.g. "QM1  " with width
// 5 gives "QM1", and an all-blank field gives an empty string.
std::string TrimField(const char* field, std::size_t width) {
  std::size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field, n);
}

void SetField(char* field, std::size_t width, std::string_view value) {
  // A longer value is cut to `width`, and no NUL is written.
  std::size_t n = value.size() < width ? value.size() : width;
  std::memcpy(field, value.data(), n);
  std::memset(field + n, ' ', width - n);
}

std::filesystem::path HomeDir() {
  // An empty VEXAMQ_HOME counts as unset.
  if (const char* home = std::getenv("VEXAMQ_HOME"); home && *home) return home;
  const char* user_home = std::getenv("HOME");
  return std::filesystem::path(user_home && *user_home ? user_home : ".") / ".vexamq";
}

std::filesystem::path QueueManagerPath(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (char c : name) {
    if (IsPlainChar(c)) {
      file += c;
    } else {
      // Going through unsigned char keeps the nibbles in 0..15 for any byte; e.g. '.' (0x2E)
      // becomes "%2E" and '/' becomes "%2F".
      auto u = static_cast<unsigned char>(c);
      file += '%';
      file += kHex[u >> 4];
      file += kHex[u & 15];
    }
  }
  file += kDbSuffix;
  return HomeDir() / file;
}

std::string QueueManagerNameFromFile(std::string_view file_name) {
  if (file_name.size() <= kDbSuffix.size() || file_name.substr(file_name.size() - kDbSuffix.size()) != kDbSuffix)
    return {};
  std::string_view stem = file_name.substr(0, file_name.size() - kDbSuffix.size());
  std::string name;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    if (stem[i] != '%') {
      if (!IsPlainChar(stem[i])) return {};
      name += stem[i];
      continue;
    }
    // Two hex digits must follow the '%'.
    if (i + 2 >= stem.size()) return {};
    auto hex = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      // Only uppercase hex is accepted, as kHex writes, so "%2e" is rejected and each name maps
      // back from one file name.
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    int hi = hex(stem[i + 1]), lo = hex(stem[i + 2]);
    if (hi < 0 || lo < 0) return {};
    name += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // The decoded name must still pass IsValidName; e.g. "%00" decodes to NUL and is rejected.
  return IsValidName(name) ? name : std::string();
}

}  // namespace vexamq
