// The spare file and making room after a write failed for lack of space.
#include "qmgr/space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexamq {

std::filesystem::path SparePath(const std::filesystem::path& db_path) {
  auto spare = db_path;
  spare += "-spare";
  return spare;
}

void KeepSpare(const std::filesystem::path& db_path) {
  const auto path = SparePath(db_path);
  struct stat st;
  // Only room actually allocated counts: blocks, not the length.
  if (stat(path.c_str(), &st) == 0 && st.st_blocks * 512 >= kSpareBytes) return;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // What is left of a spare is kept when the rest cannot be had.
  if (fstat(fd, &st) == 0 && posix_fallocate(fd, 0, kSpareBytes) != 0) {
    [[maybe_unused]] int rc = ftruncate(fd, st.st_size);
  }
  close(fd);
}

bool ReleaseSpare(const std::filesystem::path& db_path) {
  const auto path = SparePath(db_path);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_size == 0) return false;
  return truncate(path.c_str(), st.st_size > kSpareStep ? st.st_size - kSpareStep : 0) == 0;
}

bool MakeRoom(SqliteDb& db, int attempt) {
  if (attempt > 0 && !ReleaseSpare(db.path())) return false;
  // Waits for readers of the log to move on, so that the next writer can
  // start the log over -- but not long: the reader may be waiting for this
  // very thread (the held-transaction publisher serves every connection).
  sqlite3_busy_timeout(db.handle(), 1000);
  sqlite3_wal_checkpoint_v2(db.handle(), "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
  return true;
}

}  // namespace vexamq
