// The reader of included files: open without waiting, refuse what the run
// cannot take, read piece by piece and hand on whole lines.
#include "compose/included_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/end_run.h"
#include "base/run_context.h"

namespace vexa {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Opens the named file for reading, never waiting on it: only a regular file
// ends where its contents end; a directory cannot be read as one, and a FIFO
// or a device may block or never end.
std::FILE* OpenIncludedFile(const std::string& name, int runMode) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    close(fd);
    RefuseFile(name, S_ISDIR(info.st_mode) ? "could not be read" : "is not a regular file", runMode);
  }
  std::FILE* file = nullptr;
  if (fd >= 0 && S_ISREG(info.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = fdopen(fd, "rb");
  }
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    RefuseFile(name, "could not be opened", runMode);
  }
  return file;
}

// Keeps a file on the include chain while its lines are taken.
class IncludeChainEntry {
 public:
  explicit IncludeChainEntry(FileIdentity identity) { dataSection.includeChain.push_back(std::move(identity)); }
  ~IncludeChainEntry() {
    if (!dataSection.includeChain.empty()) dataSection.includeChain.pop_back();
  }
  IncludeChainEntry(const IncludeChainEntry&) = delete;
  IncludeChainEntry& operator=(const IncludeChainEntry&) = delete;
};

// A line without its line feed; a carriage return before the line feed
// belongs to the line end.
void HandOn(std::string_view line, bool terminated, const IncludedLineTaker& take) {
  if (terminated && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  take(line, terminated);
}

}  // namespace

void ReadIncludedFile(const std::string& name, int runMode, const IncludedLineTaker& take) {
  const std::unique_ptr<std::FILE, FileCloser> file(OpenIncludedFile(name, runMode));
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0) RefuseFile(name, "could not be read", runMode);
  for (const FileIdentity& open : dataSection.includeChain) {
    if (open.device == info.st_dev && open.inode == info.st_ino) RefuseFile(name, "includes itself", runMode);
  }
  static_assert(kMaxIncludeDepth == 32, "the depth message names the bound");
  if (dataSection.includeChain.size() >= kMaxIncludeDepth) {
    RefuseFile(name, "is included more than 32 files deep", runMode);
  }
  IncludeChainEntry entry({info.st_dev, info.st_ino, name});

  constexpr std::size_t kPiece = 65536;
  std::unique_ptr<std::uint8_t[]> piece;
  AllocateBuffer(kPiece, piece, runMode);
  std::string carried;  // the start of a line that goes on in the next piece
  for (;;) {
    const std::size_t got = std::fread(piece.get(), 1, kPiece, file.get());
    if (got < kPiece && std::ferror(file.get())) RefuseFile(name, "could not be read", runMode);
    std::string_view rest(reinterpret_cast<const char*>(piece.get()), got);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      if (carried.empty()) {
        HandOn(rest.substr(0, end), true, take);
      } else {
        carried.append(rest.substr(0, end));
        HandOn(carried, true, take);
        carried.clear();
      }
    }
    carried.append(rest);
    if (got < kPiece) break;
  }
  if (!carried.empty()) HandOn(carried, false, take);
}

}  // namespace vexa
