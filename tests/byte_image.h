// Test support: expected byte images built field by field, and a hex form of
// bytes so that a mismatch shows where it lies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vexa::testing {

// Field-by-field builder; `Self` is the builder a test derives to add the
// structures it lays (each method returns Self& so calls chain).
template <typename Self>
class ByteImageBase {
 public:
  Self& L(std::int32_t v) {
    bytes_.append(reinterpret_cast<const char*>(&v), 4);  // the machine's byte order
    return self();
  }
  Self& S(std::string_view text) {
    bytes_.append(text);
    return self();
  }
  Self& Blanks(std::size_t n) { return S(std::string(n, ' ')); }
  Self& Zeros(std::size_t n) { return S(std::string(n, '\0')); }
  // The bytes an initialiser lays for a structure of `size` bytes.
  Self& Laid(void (*init)(std::uint8_t*), std::size_t size) {
    std::string bytes(size, '\0');
    init(reinterpret_cast<std::uint8_t*>(bytes.data()));
    return S(bytes);
  }
  const std::string& bytes() const { return bytes_; }
  operator std::string() const { return bytes_; }

 private:
  Self& self() { return static_cast<Self&>(*this); }
  std::string bytes_;
};

// Bytes as lower-case hex pairs, each followed by a blank.
inline std::string Hex(std::string_view bytes) {
  std::string out;
  char pair[4];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x ", c);
    out += pair;
  }
  return out;
}

}  // namespace vexa::testing
