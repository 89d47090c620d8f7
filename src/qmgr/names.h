// Names and places: validation of queue-manager and queue names, the 48-byte
// blank-padded name fields of the API, and where queue managers live on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vexamq {

inline constexpr std::size_t kMaxNameLength = 48;

// True when `name` is 1 to 48 characters of A-Z a-z 0-9 . / _ %.
bool IsValidName(std::string_view name);

// Reads a fixed-width name field: stops at the first NUL and drops trailing
// blanks. The result may still be invalid; check it with IsValidName.
std::string TrimField(const char* field, std::size_t width);

// Writes `value` into a fixed-width field, blank-padded (truncated if longer).
void SetField(char* field, std::size_t width, std::string_view value);

// The folder holding all queue managers: $VEXAMQ_HOME, else $HOME/.vexamq.
std::filesystem::path HomeDir();

// The database file of queue manager `name` (which must be valid). Characters
// other than letters, digits and '_' are written as %XX so that no name can
// leave HomeDir() or collide with another name's file.
std::filesystem::path QueueManagerPath(std::string_view name);

// Inverse of the file-name encoding of QueueManagerPath; returns an empty
// string for a file name that is not a queue manager's.
std::string QueueManagerNameFromFile(std::string_view file_name);

}  // namespace vexamq
