// Included files: the one reader of a file that a data record names, used by
// the data sections (and by the tests that check it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/run_context.h"

namespace vexa {

// Included files may nest at most this deep.
inline constexpr std::size_t kMaxIncludeDepth = 32;

// An included file's contents as text.
struct IncludedFile {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  FileIdentity identity;  // device and inode, to tell it from the files that include it

  std::string_view Text() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};

// Opens the named file and reads it whole as text: a carriage return directly
// before a line feed is dropped. The run ends with "\nThe file, NAME, ..." for
// a file that could not be opened, one that is on the include chain already
// ("includes itself"), one that would nest deeper than kMaxIncludeDepth, and
// one that could not be read (a directory, a read error): a shorter message
// must never go out unnoticed.
IncludedFile LoadIncludedFile(const std::string& name, int runMode);

}  // namespace vexa
