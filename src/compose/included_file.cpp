// The reader of included files: open, refuse what the run cannot take, read
// whole, drop the carriage returns of CR LF line ends.
#include "compose/included_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "base/end_run.h"

namespace vexa {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the whole file as text (a carriage return before a line feed is
// dropped) into `bytes`; returns the number of bytes. A read error ends the
// run.
std::size_t ReadText(std::FILE* file, const struct stat& info, const std::string& name,
                     std::unique_ptr<std::uint8_t[]>& bytes, int runMode) {
  // One byte more than the size, so the end of file shows without a regrowth.
  std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
  AllocateBuffer(static_cast<std::int64_t>(capacity), bytes, runMode);
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {
      // The file grew, or is no regular file.
      std::unique_ptr<std::uint8_t[]> larger;
      AllocateBuffer(static_cast<std::int64_t>(2 * capacity), larger, runMode);
      std::memcpy(larger.get(), bytes.get(), size);
      bytes = std::move(larger);
      capacity *= 2;
    }
    const std::size_t wanted = capacity - size;
    const std::size_t got = std::fread(bytes.get() + size, 1, wanted, file);
    size += got;
    if (got < wanted) {
      if (std::ferror(file)) RefuseFile(name, "could not be read", runMode);
      break;
    }
  }
  // Runs between carriage returns move down as blocks; most files have none.
  std::uint8_t* text = bytes.get();
  std::size_t kept = 0;
  std::size_t from = 0;
  while (from < size) {
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(text + from, '\r', size - from));
    const std::size_t stop = found != nullptr ? static_cast<std::size_t>(found - text) : size;
    if (kept != from) std::memmove(text + kept, text + from, stop - from);
    kept += stop - from;
    from = stop;
    if (from == size) break;
    if (from + 1 == size || text[from + 1] != '\n') text[kept++] = '\r';
    ++from;
  }
  return kept;
}

}  // namespace

IncludedFile LoadIncludedFile(const std::string& name, int runMode) {
  IncludedFile loaded;
  std::FILE* opened = std::fopen(name.c_str(), "rb");
  if (opened == nullptr) RefuseFile(name, "could not be opened", runMode);
  const std::unique_ptr<std::FILE, FileCloser> file(opened);
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0) RefuseFile(name, "could not be read", runMode);
  loaded.identity = {info.st_dev, info.st_ino};
  for (const FileIdentity& open : dataSection.includeChain) {
    if (open.device == loaded.identity.device && open.inode == loaded.identity.inode) {
      RefuseFile(name, "includes itself", runMode);
    }
  }
  static_assert(kMaxIncludeDepth == 32, "the depth message names the bound");
  if (dataSection.includeChain.size() >= kMaxIncludeDepth) {
    RefuseFile(name, "is included more than 32 files deep", runMode);
  }
  loaded.size = ReadText(file.get(), info, name, loaded.bytes, runMode);
  return loaded;
}

}  // namespace vexa
