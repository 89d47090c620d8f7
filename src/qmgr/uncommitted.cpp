// Uncommitted puts in memory and in an unnamed file.
#include "qmgr/uncommitted.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "qmgr/errors.h"

namespace vexamq {

namespace {

// Disk full (ENOSPC) and quota exceeded (EDQUOT) both become MQRC_Q_SPACE_NOT_AVAILABLE; every
// other errno becomes MQRC_RESOURCE_PROBLEM.
[[noreturn]] void FailIo(int err, const std::string& what) {
  const MQLONG reason = err == ENOSPC || err == EDQUOT ? MQRC_Q_SPACE_NOT_AVAILABLE : MQRC_RESOURCE_PROBLEM;
  throw MqError(reason, what + ": " + std::strerror(err));
}

}  // namespace

UncommittedPuts::~UncommittedPuts() {
  if (fd_ >= 0) close(fd_);
}

void UncommittedPuts::OpenFile() {
  // O_TMPFILE makes a file in `dir_` that has no name from the start; if that fails, the code
  // falls back to a named file.
  fd_ = open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  // File systems without unnamed files: a named one, unlinked at once.
  std::string name = (dir_ / ".uncommitted-XXXXXX").string();
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) FailIo(errno, "cannot make a file for uncommitted messages in " + dir_.string());
  // Unlinking right away leaves only the descriptor, which keeps the file alive until close.
  unlink(name.c_str());
}

void UncommittedPuts::Write(const void* data, std::size_t n) {
  if (fd_ < 0) OpenFile();
  auto p = static_cast<const unsigned char*>(data);
  // pwrite writes at the tracked end instead of the file position, and `file_bytes_` moves only
  // once every byte is in.
  std::int64_t at = file_bytes_;
  while (n > 0) {
    ssize_t w = pwrite(fd_, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write that takes zero bytes is treated as a full disk.
      int err = w < 0 ? errno : ENOSPC;
      // Partial bytes are cut off, so the file again ends at its last whole record.
      [[maybe_unused]] int rc = ftruncate(fd_, file_bytes_);
      FailIo(err, "cannot keep uncommitted messages in " + dir_.string());
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  file_bytes_ = at;
}

void UncommittedPuts::Flush() {
  // `memory_` is cleared only after Write succeeds, so a failed flush keeps those messages in
  // memory.
  if (memory_.empty()) return;
  Write(memory_.data(), memory_.size());
  memory_.clear();
}

void UncommittedPuts::Add(std::int64_t queue_id, const MQMD& md, const void* body, std::size_t length,
                          std::int64_t expires) {
  Header h{queue_id, length, expires, md};
  const std::size_t record = sizeof h + length;
  // Flushing first keeps the order: every record in the file precedes every record in memory. For
  // example, 1.5 MiB held plus a 0.6 MiB record passes 2 MiB, so the held bytes go to the file
  // first.
  if (memory_.size() + record > kMemoryBytes) Flush();
  if (record > kMemoryBytes) {
    // Too big to wait in memory: straight to the file, header and body as
    // one record (cut back whole when either part fails).
    const std::int64_t before = file_bytes_;
    Write(&h, sizeof h);
    try {
      Write(body, length);
    } catch (...) {
      // Drops a header whose body failed, so no half record stays in the file.
      [[maybe_unused]] int rc = ftruncate(fd_, before);
      file_bytes_ = before;
      throw;
    }
  } else {
    auto h_bytes = reinterpret_cast<const unsigned char*>(&h);
    memory_.insert(memory_.end(), h_bytes, h_bytes + sizeof h);
    if (length)
      memory_.insert(memory_.end(), static_cast<const unsigned char*>(body),
                     static_cast<const unsigned char*>(body) + length);
  }
  // Counts only a record that was fully kept, because the failure paths above throw before
  // reaching this line.
  ++count_;
}

void UncommittedPuts::ForEach(const Visitor& visit) const {
  auto read_at = [this](void* into, std::size_t n, std::int64_t at) {
    auto p = static_cast<unsigned char*>(into);
    while (n > 0) {
      ssize_t r = pread(fd_, p, n, at);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) FailIo(r < 0 ? errno : EIO, "cannot read back uncommitted messages");
      p += r;
      n -= static_cast<std::size_t>(r);
      at += r;
    }
  };
  std::vector<unsigned char> body;
  // The file is read before memory, which gives back the order the messages were added.
  for (std::int64_t at = 0; at < file_bytes_;) {
    Header h;
    read_at(&h, sizeof h, at);
    at += sizeof h;
    body.resize(h.length);
    read_at(body.data(), h.length, at);
    at += static_cast<std::int64_t>(h.length);
    visit(h.queue_id, h.md, body.data(), h.length, h.expires);
  }
  for (std::size_t at = 0; at < memory_.size();) {
    Header h;
    std::memcpy(&h, memory_.data() + at, sizeof h);
    at += sizeof h;
    visit(h.queue_id, h.md, memory_.data() + at, h.length, h.expires);
    at += h.length;
  }
}

// The descriptor stays open, and truncating the file to zero returns its room.
void UncommittedPuts::Clear() {
  memory_.clear();
  count_ = 0;
  if (fd_ >= 0 && file_bytes_ > 0) {
    [[maybe_unused]] int rc = ftruncate(fd_, 0);
  }
  file_bytes_ = 0;
}

}  // namespace vexamq
