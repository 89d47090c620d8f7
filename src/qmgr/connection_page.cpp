// Connection pages: the file, its mapping and the atomic accesses.
#include "qmgr/connection_page.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "qmgr/errors.h"

namespace vexamq {

namespace {

constexpr std::uint64_t kMagic = 0x56584D5170616765;  // "VXMQpage"
constexpr std::size_t kPageBytes = 65536;

std::string Suffix() { return "-conn-"; }

// Appends the suffix and the token as 16 lowercase hex digits to the store path, so store.db with
// token 255 gives store.db-conn-00000000000000ff. A negative token prints as its two's complement,
// and List casts it back.
std::filesystem::path PagePath(const std::filesystem::path& db_path, std::int64_t token) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
  auto path = db_path;
  path += Suffix() + hex;
  return path;
}

template <typename T>
std::atomic_ref<T> Atomic(const T& field) {
  // atomic_ref needs a non-const reference. The const_cast lets const readers load through it, and
  // they only load.
  return std::atomic_ref<T>(const_cast<T&>(field));
}

// Packs a Room into one word so that both halves change in one atomic step. For example, reserved
// 5 and used 3 give 0x0000000500000003.
std::uint64_t Word(ConnectionPage::Room r) { return std::uint64_t{r.reserved} << 32 | r.used; }
ConnectionPage::Room RoomOf(std::uint64_t w) {
  return {static_cast<std::uint32_t>(w >> 32), static_cast<std::uint32_t>(w)};
}

[[noreturn]] void FailPage(int err, const std::filesystem::path& path) {
  // Disk-full and quota errors map to the space reason code; every other errno maps to the
  // resource reason code.
  throw MqError(err == ENOSPC || err == EDQUOT ? MQRC_Q_SPACE_NOT_AVAILABLE : MQRC_RESOURCE_PROBLEM,
                "cannot make connection page " + path.string() + ": " + std::strerror(err));
}

// Allocates the file's room, so that no store into the mapping can fault for
// lack of space later.
int Allocate(int fd) {
  int err = posix_fallocate(fd, 0, kPageBytes);
  // posix_fallocate returns the error number itself instead of setting errno. Zeros are written
  // instead only when the file system cannot allocate this way.
  if (err != EOPNOTSUPP && err != EINVAL) return err;
  static const char kZeros[kPageBytes] = {};
  for (std::size_t done = 0; done < kPageBytes;) {
    ssize_t n = pwrite(fd, kZeros + done, kPageBytes - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is taken as a full disk, so the loop cannot spin forever.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

// The eight header words (64 bytes, padded by unused), 64 slots of 16 bytes and 4028 gets of 16
// bytes add up to exactly 65536 bytes, the mapped size.
struct ConnectionPage::Layout {
  std::uint64_t magic;
  std::int64_t token;
  std::uint64_t got_count;
  std::uint64_t unused[5];
  struct Slot {
    std::int64_t queue_id;
    std::uint64_t word;  // reserved << 32 | used
  } slots[kSlots];
  Got got[kGets];
};
static_assert(sizeof(ConnectionPage::Got) == 16);
// An atomic_ref that used a lock would keep that lock in one process's memory. Only lock-free word
// accesses can agree between processes that share the mapping.
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free, "pages are shared between processes");

std::unique_ptr<ConnectionPage> ConnectionPage::Create(const std::filesystem::path& db_path, std::int64_t token) {
  static_assert(sizeof(Layout) <= kPageBytes);
  const auto path = PagePath(db_path, token);
  // O_EXCL makes creation fail when a page for this token already exists.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) FailPage(errno, path);
  // Whoever may use the store may use the pages beside it.
  struct stat st;
  if (stat(db_path.c_str(), &st) == 0) {
    // Copies only the store's read and write bits. If fchmod fails, the file keeps mode 0600.
    [[maybe_unused]] int rc = fchmod(fd, st.st_mode & 0666);
  }
  int err = Allocate(fd);
  void* map = err ? MAP_FAILED : mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (!err && map == MAP_FAILED) err = errno;
  // The mapping stays valid after the descriptor is closed.
  close(fd);
  if (err) {
    // Removes the half-made file so that List and Open do not find it.
    unlink(path.c_str());
    FailPage(err, path);
  }
  std::unique_ptr<ConnectionPage> page(new ConnectionPage(map, true));
  page->layout_->token = token;
  // The magic is stored last, after the token, so Open, which checks both, accepts the page only
  // once it is complete.
  Atomic(page->layout_->magic).store(kMagic);
  return page;
}

std::unique_ptr<ConnectionPage> ConnectionPage::Open(const std::filesystem::path& db_path, std::int64_t token) {
  const auto path = PagePath(db_path, token);
  bool writable = true;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  // Without write permission the page is mapped read-only and writable_ is false, which makes
  // CutToUsed leave the page unchanged.
  if (fd < 0 && errno == EACCES) {
    writable = false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  void* map = MAP_FAILED;
  // The size check keeps the mapping within the file, because touching mapped bytes past its end
  // would fault.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kPageBytes))
    map = mmap(nullptr, kPageBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return nullptr;
  std::unique_ptr<ConnectionPage> page(new ConnectionPage(map, writable));
  // A file with the wrong magic or another token is unmapped by the unique_ptr and reported as
  // absent.
  if (Atomic(page->layout_->magic).load() != kMagic || page->layout_->token != token) return nullptr;
  return page;
}

void ConnectionPage::Remove(const std::filesystem::path& db_path, std::int64_t token) {
  unlink(PagePath(db_path, token).c_str());
}

std::vector<std::int64_t> ConnectionPage::List(const std::filesystem::path& db_path) {
  std::vector<std::int64_t> tokens;
  const std::string prefix = db_path.filename().string() + Suffix();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(db_path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only names of exactly the prefix plus 16 characters are parsed. strtoull must consume all 16
    // as hex digits, or the name is skipped.
    if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0) continue;
    char* stop = nullptr;
    const unsigned long long v = std::strtoull(name.c_str() + prefix.size(), &stop, 16);
    if (*stop == '\0') tokens.push_back(static_cast<std::int64_t>(v));
  }
  return tokens;
}

ConnectionPage::~ConnectionPage() { munmap(layout_, kPageBytes); }

std::int64_t ConnectionPage::SlotQueue(int slot) const { return Atomic(layout_->slots[slot].queue_id).load(); }

void ConnectionPage::SetSlotQueue(int slot, std::int64_t queue_id) {
  Atomic(layout_->slots[slot].queue_id).store(queue_id);
}

int ConnectionPage::FindSlot(std::int64_t queue_id) const {
  for (int i = 0; i < kSlots; ++i)
    if (SlotQueue(i) == queue_id) return i;
  return -1;
}

ConnectionPage::Room ConnectionPage::Load(int slot) const { return RoomOf(Atomic(layout_->slots[slot].word).load()); }

void ConnectionPage::Store(int slot, Room room) { Atomic(layout_->slots[slot].word).store(Word(room)); }

bool ConnectionPage::TakeOne(int slot) {
  auto word = Atomic(layout_->slots[slot].word);
  std::uint64_t w = word.load();
  // On failure compare_exchange_weak reloads w, so each pass checks the newest word. With reserved
  // 2 and used 2, the loop returns false without storing.
  for (;;) {
    const Room r = RoomOf(w);
    if (r.used >= r.reserved) return false;
    if (word.compare_exchange_weak(w, Word({r.reserved, r.used + 1}))) return true;
  }
}

void ConnectionPage::GiveOne(int slot) {
  auto word = Atomic(layout_->slots[slot].word);
  std::uint64_t w = word.load();
  for (;;) {
    const Room r = RoomOf(w);
    // Nothing is used, so there is nothing to give back.
    if (r.used == 0) return;
    if (word.compare_exchange_weak(w, Word({r.reserved, r.used - 1}))) return;
  }
}

std::uint32_t ConnectionPage::CutToUsed(int slot) {
  auto word = Atomic(layout_->slots[slot].word);
  std::uint64_t w = word.load();
  // A read-only mapping cannot be cut, so the reservation is returned as it stands.
  if (!writable_) return RoomOf(w).reserved;
  for (;;) {
    const Room r = RoomOf(w);
    // With reserved 10 and used 4, the word becomes {4, 4} and 4 is returned. When the two already
    // match, no store is made.
    if (r.reserved == r.used || word.compare_exchange_weak(w, Word({r.used, r.used}))) return r.used;
  }
}

int ConnectionPage::GotCount() const {
  const std::uint64_t n = Atomic(layout_->got_count).load();
  // The count is clamped so that every index below it stays inside got, whatever the word holds.
  return n > kGets ? kGets : static_cast<int>(n);
}

ConnectionPage::Got ConnectionPage::GotAt(int i) const {
  return {Atomic(layout_->got[i].id).load(), Atomic(layout_->got[i].backout_count).load()};
}

bool ConnectionPage::AddGot(std::int64_t id, std::int64_t backout_count) {
  const std::uint64_t n = Atomic(layout_->got_count).load();
  if (n >= kGets) return false;
  // The entry is written before the count, so a reader that sees the new count also sees the
  // entry.
  Atomic(layout_->got[n].id).store(id);
  Atomic(layout_->got[n].backout_count).store(backout_count);
  Atomic(layout_->got_count).store(n + 1);
  return true;
}

void ConnectionPage::ResetGot(const std::vector<Got>& entries) {
  // Zeroing the count first shows readers an empty list while the entries are rewritten. Entries
  // past kGets are dropped, because AddGot returns false for them.
  Atomic(layout_->got_count).store(0);
  for (const Got& g : entries) AddGot(g.id, g.backout_count);
}

}  // namespace vexamq
