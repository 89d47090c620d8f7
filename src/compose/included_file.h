// Included files: the one reader of a file that a data record names. The data
// sections decode its lines; the tests read it through the same function.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vexa {

// Included files may nest at most this deep.
inline constexpr std::size_t kMaxIncludeDepth = 32;

// What receives an included file's lines: each without its line feed (a
// carriage return directly before the line feed dropped too); `terminated`
// says whether a line feed ended it (the file's last line may have none).
using IncludedLineTaker = std::function<void(std::string_view line, bool terminated)>;

// Reads the named file as an included file, handing each line to `take` as
// soon as it is whole, so reading stops wherever taking a line ends the run.
// While the lines are taken the file is on the include chain, so a file it
// names in turn is checked against it. The run ends with "\nThe file, NAME,
// ..." for a file that could not be opened, a directory or a read error
// ("could not be read": a shorter message must never go out unnoticed), a
// FIFO, device or socket ("is not a regular file"; it is never waited on), a
// file on the include chain already ("includes itself"), and one that would
// nest deeper than kMaxIncludeDepth.
void ReadIncludedFile(const std::string& name, int runMode, const IncludedLineTaker& take);

}  // namespace vexa
