// The local backend: queue managers as SQLite databases (WAL mode) shared by
// every process on the machine, plus the administration functions.
//
// Layout: table `queues` (attributes), table `messages` (one row per
// available message: the stored version-2 descriptor and the body), table
// `claimed` (messages got under a unit of work that is not finished, by
// owner), table `owners` (one row per live connection, with its process),
// table `opens` (opens for input, by owner) and, once a get has met a message
// it cannot read, table `damaged` (such messages, set aside). Every value read back is checked against its range
// before use; one outside it is reported as damage, never used.
// A message's rowid is its place in delivery order -- queue, then priority,
// then sequence (MessageKey) -- so the next message is the first row of the
// queue's key range and no secondary index has to be kept up to date.
//
// Sequence numbers are per queue, across priorities, and dense: a put takes
// the highest number given so far plus one, so that number is also the count
// of messages ever added. A queue's range opens with its counter row (key
// HeadKey), which holds the count of messages finally removed, the highest
// sequence number of any message that has left `messages`, and the set of
// priorities ever used. The highest number given so far is then the larger of
// that floor and the last key of each priority in use -- a few index seeks, no
// write -- and depth is that number minus the removed count. So a put writes
// only its own row, at the end of its priority's run of keys, where the page
// split is the cheap append kind; only gets write the counter row, which
// usually shares its page with the message taken.
//
// Units of work: puts under syncpoint stay with the connection until commit
// (UncommittedPuts: in memory, or past a few MiB in an unnamed file), so
// uncommitted puts can never be seen and vanish with a dead process. A
// connection's unit of work holds at most the queue manager's maximum of
// uncommitted messages, puts and gets together. A get under syncpoint
// deletes its row inside a write transaction that the connection keeps open
// while it keeps working (so a loop of gets and a commit is one
// transaction); when the connection idles or does anything else, that
// transaction is published with its rows moved to
// `claimed` under the connection's owner token, which keeps them out of
// everyone's view (and in the depth until commit). Commit deletes claimed rows, backout moves them back.
//
// What a connection holds that the database cannot show without a commit per
// call, it shows in its page (connection_page.h): the room reserved for its
// uncommitted puts on each queue, which every put counts against the depth
// limit, and the gets of its open transaction. When its process dies, SQLite
// discards that transaction, which puts those messages back as they were;
// every get first looks for such pages and raises their backout counts. A
// get that finds nothing gives back what connections of ended processes
// claimed; a put to a full queue, what they reserved; an exclusive open, what
// they opened. Whoever notices first releases all a dead connection held.
//
// Expiry: a message put with an Expiry keeps its end in `expires`; gets and
// browses pass over and remove messages past it, and a put to a full queue
// removes them all (an index holds only messages that expire).
//
// A full disk (see space.h): a write that fails for space checkpoints, so the
// room the log holds is reused, and tries again; work that reads or removes
// messages may also have the spare.
#include "qmgr/local_store.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "qmgr/admin.h"
#include "qmgr/backend.h"
#include "qmgr/connection_page.h"
#include "qmgr/errors.h"
#include "qmgr/names.h"
#include "qmgr/space.h"
#include "qmgr/uncommitted.h"

namespace vexamq {

namespace {

constexpr std::int64_t kApplicationId = 0x56584D51;  // "VXMQ"
constexpr std::int64_t kFormatVersion = 5;           // also written literally in CreateQueueManager
// The queue manager's most uncommitted messages per unit of work; stores
// made before it was kept in `meta` have the default.
constexpr std::int64_t kMaxUncommittedLimit = 999999999;

const char kSchema[] =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
    // AUTOINCREMENT: a deleted queue's id (and key range) is never reused,
    // so a handle still open on it cannot reach a new queue.
    "CREATE TABLE queues("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,"
    "  max_depth INTEGER NOT NULL, max_msg_length INTEGER NOT NULL,"
    "  def_persistence INTEGER NOT NULL, def_priority INTEGER NOT NULL);"
    "CREATE TABLE messages(id INTEGER PRIMARY KEY, persistent INTEGER NOT NULL,"
    "  backout_count INTEGER NOT NULL, md BLOB NOT NULL, body BLOB NOT NULL,"
    "  removed INTEGER, floor_seq INTEGER, priorities INTEGER);"
    "CREATE TABLE claimed(id INTEGER PRIMARY KEY, owner INTEGER NOT NULL, persistent INTEGER NOT NULL,"
    "  backout_count INTEGER NOT NULL, md BLOB NOT NULL, body BLOB NOT NULL);"
    "CREATE INDEX claimed_owner ON claimed(owner);"
    "CREATE TABLE owners(token INTEGER PRIMARY KEY, pid INTEGER NOT NULL,"
    "  start_time INTEGER NOT NULL);";

// What stores made before expiry, exclusive input and connection pages lack;
// new stores get it too, right after kSchema. One transaction, ending with the
// table whose presence says it was done (IsUpgraded). Only columns and tables
// are added, so older libraries still work on an upgraded store.
//   queues.def_input_open  what MQOO_INPUT_AS_Q_DEF opens for (2 shared, 4 exclusive)
//   messages/claimed.expires  when the message expires, in milliseconds of
//                          the wall clock since 1970; NULL: never
//   owners.page            1 when the owner has a connection page (connection_page.h)
//   opens                  one row per open for input, by owner
const char kUpgrade[] =
    "ALTER TABLE queues ADD COLUMN def_input_open INTEGER NOT NULL DEFAULT 2;"
    "ALTER TABLE messages ADD COLUMN expires INTEGER;"
    "ALTER TABLE claimed ADD COLUMN expires INTEGER;"
    "ALTER TABLE owners ADD COLUMN page INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX messages_expiry ON messages(expires) WHERE expires IS NOT NULL;"
    "CREATE TABLE opens(id INTEGER PRIMARY KEY, queue_id INTEGER NOT NULL, owner INTEGER NOT NULL,"
    "  exclusive INTEGER NOT NULL);"
    "CREATE INDEX opens_queue ON opens(queue_id);";

bool IsUpgraded(SqliteDb& db) {
  Stmt q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'opens'");
  return q.Step();
}

// Message keys: 23 bits of queue id, 4 bits of inverted priority, 36 bits of
// the queue's sequence number; ascending keys are delivery order. Sequence
// numbers start at 1; 0 is the counter row's and the all-ones value is kept
// free as the range's upper bound.
constexpr int kSeqBits = 36;
constexpr int kPriorityShift = kSeqBits;
constexpr int kQueueShift = kSeqBits + 4;
constexpr std::int64_t kSeqMask = (std::int64_t{1} << kSeqBits) - 1;

std::int64_t MessageKey(std::int64_t queue_id, MQLONG priority, std::int64_t seq) {
  return (queue_id << kQueueShift) | (static_cast<std::int64_t>(9 - priority) << kPriorityShift) | (seq & kSeqMask);
}
std::int64_t SeqOf(std::int64_t key) { return key & kSeqMask; }
// The queue's counter row opens its key range; messages lie strictly between.
std::int64_t HeadKey(std::int64_t queue_id) { return queue_id << kQueueShift; }
std::int64_t TailKey(std::int64_t queue_id) { return HeadKey(queue_id + 1) - 1; }

const char kReadCounters[] = "SELECT removed, floor_seq, priorities FROM messages WHERE id = ?1";
const char kLastKeyOfPriority[] = "SELECT max(id) FROM messages WHERE id BETWEEN ?1 AND ?2";
// The counter row and the last key of one priority in one statement: a put
// usually needs nothing more.
const char kReadCountersAndLastKey[] =
    "SELECT removed, floor_seq, priorities, (SELECT max(id) FROM messages WHERE id BETWEEN ?2 AND ?3)"
    " FROM messages WHERE id = ?1";
// Counts `?2` final removals and raises the floor to `?3`.
const char kAddRemoved[] = "UPDATE messages SET removed = removed + ?2, floor_seq = max(floor_seq, ?3) WHERE id = ?1";

std::int64_t PriorityBit(MQLONG priority) { return std::int64_t{1} << priority; }

struct QueueCounters {
  std::int64_t removed = 0;
  std::int64_t floor_seq = 0;
  std::int64_t priorities = 0;  // bit p: priority p has been used
};

// Reports a value read from the store that lies outside its range -- put
// there by hand or by a fault -- with a line in errors.log, as
// MQRC_OBJECT_DAMAGED. Such a value is never used.
[[noreturn]] void FailDamaged(const std::string& what) {
  WriteErrorLog(what);
  throw MqError(MQRC_OBJECT_DAMAGED, what);
}

// The largest queue id whose key range fits (TailKey included).
constexpr std::int64_t kMaxQueueId = (std::int64_t{1} << (63 - kQueueShift)) - 2;

// Sequence numbers stay below kSeqMask, so counters never reach it.
void CheckCounters(const QueueCounters& c, std::int64_t queue_id) {
  if (c.removed < 0 || c.removed >= kSeqMask || c.floor_seq < 0 || c.floor_seq >= kSeqMask || c.priorities < 0 ||
      c.priorities >= PriorityBit(10))
    FailDamaged("the counters of queue id " + std::to_string(queue_id) + " are damaged (removed " +
                std::to_string(c.removed) + ", floor " + std::to_string(c.floor_seq) + ", priorities " +
                std::to_string(c.priorities) + ")");
}

// Reads a queue's counter row; false when the queue is gone.
bool ReadCounters(SqliteDb& db, std::int64_t queue_id, QueueCounters& c) {
  Stmt q(db, kReadCounters);
  q.Bind(1, HeadKey(queue_id));
  if (!q.Step()) return false;
  c.removed = q.Int(0);
  c.floor_seq = q.Int(1);
  c.priorities = q.Int(2);
  CheckCounters(c, queue_id);
  return true;
}

// The highest sequence number given on the queue so far, which is also the
// number of messages ever added to it; `known` is that of priority `skip`
// (or 0), already looked up.
std::int64_t LastSeq(SqliteDb& db, std::int64_t queue_id, const QueueCounters& c, MQLONG skip = -1,
                     std::int64_t known = 0) {
  std::int64_t last = std::max(c.floor_seq, known);
  for (MQLONG p = 0; p <= 9; ++p) {
    if (p == skip || !(c.priorities & (std::int64_t{1} << p))) continue;
    Stmt q(db, kLastKeyOfPriority);
    q.Bind(1, MessageKey(queue_id, p, 1)).Bind(2, MessageKey(queue_id, p, kSeqMask - 1));
    if (q.Step() && !q.IsNull(0)) last = std::max(last, SeqOf(q.Int(0)));
  }
  return last;
}

// Committed depth of a queue (messages claimed by unfinished units of work
// included); -1 when the queue is gone. Inside a transaction that deleted
// messages not yet counted anywhere, `deleted_seq` is the highest sequence
// number among them.
std::int64_t ReadDepth(SqliteDb& db, std::int64_t queue_id, std::int64_t deleted_seq = 0) {
  QueueCounters c;
  if (!ReadCounters(db, queue_id, c)) return -1;
  return LastSeq(db, queue_id, c, -1, deleted_seq) - c.removed;
}

// Records that `priorities` (a bit set) are in use on the queue.
void MarkPriorities(SqliteDb& db, std::int64_t queue_id, QueueCounters& c, std::int64_t priorities) {
  if ((c.priorities & priorities) == priorities) return;
  c.priorities |= priorities;
  Stmt(db, "UPDATE messages SET priorities = ?2 WHERE id = ?1").Bind(1, HeadKey(queue_id)).Bind(2, c.priorities).Run();
}

// The ids sit inside the stored descriptor; matching reads them there.
static_assert(offsetof(MQMD, MsgId) == 48 && offsetof(MQMD, CorrelId) == 72, "descriptor layout");

// Stored descriptors: the first 96 bytes (up to and including CorrelId, which
// matching reads in place) as they are, the rest -- mostly blank or zero
// names, tokens and ids -- run-length coded: 0xFF, byte, count stands for
// `count` copies of `byte`; any other byte stands for itself. This keeps a
// 1 KiB message's row small enough for three to a page.
constexpr std::size_t kPlainPrefix = offsetof(MQMD, CorrelId) + sizeof(MQBYTE24);

std::string PackDescriptor(const MQMD& md) {
  auto p = reinterpret_cast<const unsigned char*>(&md);
  std::string out(reinterpret_cast<const char*>(p), kPlainPrefix);
  for (std::size_t i = kPlainPrefix; i < sizeof md;) {
    std::size_t run = 1;
    while (i + run < sizeof md && p[i + run] == p[i] && run < 255) ++run;
    if (run >= 3 || p[i] == 0xFF) {
      out += static_cast<char>(0xFF);
      out += static_cast<char>(p[i]);
      out += static_cast<char>(run);
    } else {
      out.append(reinterpret_cast<const char*>(p + i), run);
    }
    i += run;
  }
  return out;
}

// Inverse of PackDescriptor; a malformed record is never overrun. Returns
// what is wrong with it, or nullptr.
const char* UnpackDescriptor(const void* data, std::size_t n, MQMD& md) {
  auto in = static_cast<const unsigned char*>(data);
  auto out = reinterpret_cast<unsigned char*>(&md);
  if (n < kPlainPrefix) return "its stored descriptor is too short";
  std::memcpy(out, in, kPlainPrefix);
  std::size_t o = kPlainPrefix;
  for (std::size_t i = kPlainPrefix; i < n;) {
    if (in[i] != 0xFF) {
      if (o >= sizeof md) break;
      out[o++] = in[i++];
      continue;
    }
    if (i + 2 >= n || o + in[i + 2] > sizeof md) break;
    std::memset(out + o, in[i + 1], in[i + 2]);
    o += in[i + 2];
    i += 3;
  }
  return o == sizeof md ? nullptr : "its stored descriptor is damaged";
}

std::filesystem::path DefaultFile() { return HomeDir() / "default"; }

// Start time of a process in clock ticks since boot, -1 when it is gone or a
// zombie; pid and start time together name one process even if pids recycle.
std::int64_t ProcessStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::string rest = stat.substr(close + 2);  // starts with the state field (3)
  if (!rest.empty() && (rest[0] == 'Z' || rest[0] == 'X')) return -1;
  std::size_t pos = 0;
  for (int field = 3; field < 22; ++field) {
    pos = rest.find(' ', pos);
    if (pos == std::string::npos) return -1;
    ++pos;
  }
  return std::strtoll(rest.c_str() + pos, nullptr, 10);
}

bool ProcessAlive(pid_t pid, std::int64_t start_time) {
  if (pid <= 0) return false;  // not a process id: a damaged entry, alive for no one
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::int64_t now = ProcessStartTime(pid);
  // Without /proc we cannot tell a recycled pid apart; trust kill().
  if (now < 0) return access("/proc/self/stat", R_OK) != 0;
  return now == start_time;
}

// Leaves the log and shared-memory files alone when `db` closes: with the
// queue manager deleted, those names may already belong to a new one.
void KeepFilesOnClose(SqliteDb& db) {
  int keep = 1;
  sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

std::int64_t RandomToken() {
  std::int64_t v = 0;
  while (v == 0) {
    if (getrandom(&v, sizeof v, 0) != sizeof v) v = static_cast<std::int64_t>(getpid()) << 32 ^ time(nullptr);
    v &= INT64_MAX;
  }
  return v;
}

void WriteDefault(const std::string& name) {
  auto tmp = DefaultFile();
  tmp += ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << name << '\n';
    if (!out.flush()) throw MqError(MQRC_RESOURCE_PROBLEM, "cannot write " + tmp.string());
  }
  std::error_code ec;
  std::filesystem::rename(tmp, DefaultFile(), ec);
  if (ec) throw MqError(MQRC_RESOURCE_PROBLEM, "cannot write " + DefaultFile().string() + ": " + ec.message());
}

// Whether HomeDir() exists. A missing home only means there are no queue
// managers yet; one that is not a folder (or lies under a file) is a fault of
// the installation, never "not found": MQRC_RESOURCE_PROBLEM.
bool HomeExists() {
  std::error_code ec;
  const auto home = HomeDir();
  const auto st = std::filesystem::status(home, ec);
  if (ec == std::errc::no_such_file_or_directory) return false;
  if (ec && ec != std::errc::not_a_directory)
    throw MqError(MQRC_RESOURCE_PROBLEM, "cannot use queue manager home " + home.string() + ": " + ec.message());
  if (ec || !std::filesystem::is_directory(st))
    throw MqError(MQRC_RESOURCE_PROBLEM,
                  "queue manager home " + home.string() + " is not a folder (set VEXAMQ_HOME to a folder)");
  return true;
}

// Queue manager names are checked before they touch the file system.
void RequireValidName(const std::string& name, MQLONG reason, const char* what) {
  if (!IsValidName(name))
    throw MqError(reason,
                  std::string("invalid ") + what + " name '" + name + "' (1 to 48 characters of A-Z a-z 0-9 . / _ %)");
}

// A queue's definition as ReadQueueRow reads it; a store not upgraded yet
// (read by one who may not write it) has every queue shared.
#define VEXAMQ_QUEUE_COLUMNS "name, id, max_depth, max_msg_length, def_persistence, def_priority, def_input_open"
#define VEXAMQ_QUEUE_COLUMNS_BEFORE_UPGRADE \
  "name, id, max_depth, max_msg_length, def_persistence, def_priority, 2 AS def_input_open"

// Reads a queue's definition from VEXAMQ_QUEUE_COLUMNS, each value checked
// against the range a definition can have.
QueueInfo ReadQueueRow(const Stmt& q, const std::string& qmgr) {
  QueueInfo info;
  info.name = q.Text(0);
  auto value = [&](int col, const char* what, std::int64_t lo, std::int64_t hi) {
    if (!q.IsInteger(col) || q.Int(col) < lo || q.Int(col) > hi)
      FailDamaged("queue '" + info.name + "' on queue manager '" + qmgr + "' is damaged: its " + what + " (" +
                  q.Text(col) + ") is not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return q.Int(col);
  };
  info.id = value(1, "id", 1, kMaxQueueId);
  info.max_depth = static_cast<MQLONG>(value(2, "max depth", 1, admin::kMaxQueueDepth));
  info.max_msg_length = static_cast<MQLONG>(value(3, "max message length", 0, MQ_MAX_MSG_LENGTH));
  info.def_persistence = static_cast<MQLONG>(value(4, "default persistence", MQPER_NOT_PERSISTENT, MQPER_PERSISTENT));
  info.def_priority = static_cast<MQLONG>(value(5, "default priority", 0, 9));
  info.def_input_open =
      static_cast<MQLONG>(value(6, "default input open option", MQOO_INPUT_SHARED, MQOO_INPUT_EXCLUSIVE));
  if (info.def_input_open != MQOO_INPUT_SHARED && info.def_input_open != MQOO_INPUT_EXCLUSIVE)
    FailDamaged("queue '" + info.name + "' on queue manager '" + qmgr +
                "' is damaged: its default input open option is neither shared (2) nor exclusive (4)");
  return info;
}

// Looks up a queue's checked definition.
QueueInfo ReadQueue(SqliteDb& db, const std::string& qmgr, const std::string& queue) {
  RequireValidName(queue, MQRC_UNKNOWN_OBJECT_NAME, "queue");
  Stmt q(db, IsUpgraded(db) ? "SELECT " VEXAMQ_QUEUE_COLUMNS " FROM queues WHERE name = ?1"
                            : "SELECT " VEXAMQ_QUEUE_COLUMNS_BEFORE_UPGRADE " FROM queues WHERE name = ?1");
  q.Bind(1, queue);
  if (!q.Step())
    throw MqError(MQRC_UNKNOWN_OBJECT_NAME, "queue '" + queue + "' not found on queue manager '" + qmgr + "'");
  return ReadQueueRow(q, qmgr);
}

// Messages that could not be read, moved off their queues by the gets that
// met them and kept as they were (same key, so the queue's key range holds
// them too). Made by the first such get, so stores that never needed it are
// as they always were.
const char kCreateDamaged[] =
    "CREATE TABLE IF NOT EXISTS damaged(id INTEGER PRIMARY KEY, persistent, backout_count, md, body,"
    "  reason TEXT NOT NULL, set_aside INTEGER NOT NULL)";
const char kSetAside[] =
    "INSERT OR REPLACE INTO damaged(id, persistent, backout_count, md, body, reason, set_aside)"
    " SELECT id, persistent, backout_count, md, body, ?2, ?3 FROM messages WHERE id = ?1";

bool HasDamagedTable(SqliteDb& db) {
  Stmt q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'damaged'");
  return q.Step();
}

// How many of a queue's messages were set aside as damaged.
std::int64_t DamagedCount(SqliteDb& db, std::int64_t queue_id) {
  if (!HasDamagedTable(db)) return 0;
  Stmt q(db, "SELECT count(*) FROM damaged WHERE id BETWEEN ?1 AND ?2");
  q.Bind(1, HeadKey(queue_id)).Bind(2, TailKey(queue_id));
  return q.Step() ? q.Int(0) : 0;
}

// The queue manager's most uncommitted messages per unit of work.
std::int64_t ReadMaxUncommitted(SqliteDb& db, const std::string& qmgr) {
  Stmt q(db, "SELECT value, typeof(value) = 'integer' FROM meta WHERE key = 'maxumsgs'");
  if (!q.Step()) return admin::kDefaultMaxUncommitted;
  const std::int64_t v = q.Int(0);
  if (!q.Int(1) || v < 1 || v > kMaxUncommittedLimit)
    throw MqError(MQRC_Q_MGR_NOT_AVAILABLE, "queue manager '" + qmgr +
                                                "' is unusable: its maximum of uncommitted messages is not a whole "
                                                "number from 1 to 999999999");
  return v;
}

// Whether the queue manager commits a unit of work left open at MQDISC.
bool ReadCommitOnDisconnect(SqliteDb& db, const std::string& qmgr) {
  Stmt q(db, "SELECT value FROM meta WHERE key = 'ondisconnect'");
  if (!q.Step()) return false;
  const std::string v = q.Text(0);
  if (v != "commit" && v != "backout")
    throw MqError(MQRC_Q_MGR_NOT_AVAILABLE,
                  "queue manager '" + qmgr + "' is unusable: its disconnect setting is neither commit nor backout");
  return v == "commit";
}

// ------------------------------------------------------------- connection

// Statements choosing the next message: by match options (bit 0 msg id,
// bit 1 correl id) and whether a browse cursor bounds them (bit 2).
#define VEXAMQ_SEL "SELECT id, persistent, backout_count, md, body, expires FROM messages WHERE id BETWEEN ?1 AND ?6"
#define VEXAMQ_MID " AND substr(md, 49, 24) = ?2"
#define VEXAMQ_CID " AND substr(md, 73, 24) = ?3"
#define VEXAMQ_CUR " AND id > ?4"
#define VEXAMQ_ORD " ORDER BY id LIMIT 1"
const char* const kSelectNext[8] = {
    VEXAMQ_SEL VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_CID VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_CID VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_CUR VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_CUR VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_CID VEXAMQ_CUR VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_CID VEXAMQ_CUR VEXAMQ_ORD,
};
#undef VEXAMQ_SEL
#undef VEXAMQ_MID
#undef VEXAMQ_CID
#undef VEXAMQ_CUR
#undef VEXAMQ_ORD

const char kInsertMessage[] =
    "INSERT INTO messages(id, persistent, backout_count, md, body, expires) VALUES (?1, ?2, ?3, ?4, ?5, ?7)";
const char kInsertClaimed[] =
    "INSERT INTO claimed(id, owner, persistent, backout_count, md, body, expires)"
    " VALUES (?1, ?6, ?2, ?3, ?4, ?5, ?7)";
// Gives a connection's claimed messages back to their queues.
const char kReturnClaimed[] =
    "INSERT INTO messages(id, persistent, backout_count, md, body, expires)"
    " SELECT id, persistent, backout_count + 1, md, body, expires FROM claimed WHERE owner = ?1";
const char kDropClaimed[] = "DELETE FROM claimed WHERE owner = ?1";

// A message as stored, with the keys that place it on its queue.
struct StoredMessage {
  std::int64_t id = 0;  // the message key, once known
  std::int64_t queue_id = 0;
  std::int64_t backout_count = 0;
  std::int64_t expires = 0;  // when it expires (NowMs); 0: never
  MQMD md{MQMD_DEFAULT};
  std::vector<unsigned char> body;
  bool persistent() const { return md.Persistence == MQPER_PERSISTENT; }
};

struct ClaimedGet {
  std::int64_t queue_id;
  bool persistent;
};

// The wall clock in milliseconds since 1970. Expiry times are kept in it, so
// that they hold across processes and restarts (a clock set back makes
// messages live longer, one set forward makes them expire sooner).
std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// When a message put at `now` with MQMD.Expiry `expiry` expires; 0: never.
std::int64_t ExpiresAt(MQLONG expiry, std::int64_t now) { return expiry > 0 ? now + std::int64_t{expiry} * 100 : 0; }

// The Expiry a message that expires at `expires` shows at `now`: the time it
// has left in tenths of a second, rounded up -- so at least 1 while it has not
// expired -- and never more than `put_expiry`, what it was put with.
MQLONG TimeLeft(std::int64_t expires, std::int64_t now, MQLONG put_expiry) {
  std::int64_t left = (expires - now + 99) / 100;
  if (left > put_expiry) left = put_expiry;
  return static_cast<MQLONG>(left < 1 ? 1 : left);
}

// A connection's syncpoint puts reserve room on a queue beyond what they use,
// doubling each time, so that most puts take from the reservation without a
// lock; at most this much at once.
constexpr std::int64_t kMaxExtraReservation = 4096;

// How long a connection may keep its unit of work's write transaction open
// between calls, and in all, before it publishes its gets as marks.
constexpr auto kHeldIdle = std::chrono::milliseconds(1);
constexpr auto kHeldMax = std::chrono::milliseconds(20);

class LocalConnection;

// Publishes the held transactions of idle connections (see HeldFlusher()).
class HeldFlusher;
HeldFlusher& Flusher();

class HeldFlusher {
 public:
  void Add(LocalConnection* c);
  void Remove(LocalConnection* c);
  // Called when a connection begins to hold a write transaction: the thread
  // starts with the first such hold, so that a process that never holds one
  // (most do not) runs no thread of ours, and a fork() after connecting does
  // not copy a thread's half-made state into the child.
  void Wake();

 private:
  friend HeldFlusher& Flusher();
  void Run();
  void StartIfNeeded();

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<LocalConnection*> conns_;
  pid_t list_pid_ = 0;                // the process whose connections conns_ holds
  std::atomic<pid_t> thread_pid_{0};  // the process whose flusher thread runs
};

class LocalConnection final : public Connection {
 public:
  explicit LocalConnection(const std::string& name)
      : name_(name),
        path_(QueueManagerPath(name)),
        db_(OpenQueueManagerDb(name)),
        token_(RandomToken()),
        pending_(db_->path().parent_path()),
        max_uncommitted_(ReadMaxUncommitted(*db_, name)),
        commit_on_disconnect_(ReadCommitOnDisconnect(*db_, name)) {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0)
      throw MqError(MQRC_Q_MGR_NAME_ERROR, "queue manager '" + name_ + "' does not exist");
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    Tune();
    KeepSpare(db_->path());
    db_->SetDurability(Durability::kNormal);
    page_.db_path = db_->path();
    page_.token = token_;
    WithRoom(*db_, [&] {
      WriteTxn txn(*db_);
      // The page is made under the write lock, where a sweep of pages
      // without an owner (RecoverDeadOwners) cannot see it before its owner.
      // Without one (a full disk) the connection works on and makes it when
      // it needs it (EnsurePage).
      page_.Reset();
      try {
        page_.page = ConnectionPage::Create(db_->path(), token_);
      } catch (const MqError&) {
      }
      Stmt(*db_, "INSERT INTO owners(token, pid, start_time, page) VALUES (?1, ?2, ?3, ?4)")
          .Bind(1, token_)
          .Bind(2, getpid())
          .Bind(3, ProcessStartTime(getpid()))
          .Bind(4, page_.page ? 1 : 0)
          .Run();
      txn.Commit();
    });
    // A delete checks the registered connections and removes the file under
    // the write lock, so a registration it did not see lands in a removed file.
    if (!StoreIsCurrent())
      throw MqError(MQRC_Q_MGR_NAME_ERROR, "queue manager '" + name_ + "' was deleted while connecting");
    RecoverDeadOwners();
    Flusher().Add(this);
  }

  ~LocalConnection() override {
    Flusher().Remove(this);
    std::lock_guard lock(mu_);
    // A deleted queue manager's files are left as they are.
    if (!gone_ && StoreIsCurrent()) {
      try {
        BackoutLocked();
        db_->SetDurability(Durability::kNormal);
        WithRoom(*db_, [&] {
          WriteTxn txn(*db_);
          Stmt(*db_, "DELETE FROM opens WHERE owner = ?1").Bind(1, token_).Run();
          Stmt(*db_, "DELETE FROM owners WHERE token = ?1").Bind(1, token_).Run();
          txn.Commit();
        });
      } catch (...) {
        // Whatever could not be undone here is recovered as a dead owner's work.
      }
    }
    if (notify_fd_ >= 0) close(notify_fd_);
  }

  const std::string& QueueManagerName() const override { return name_; }

  using Connection::OpenQueue;
  QueueInfo OpenQueue(const std::string& name, MQLONG options) override {
    std::lock_guard lock(mu_);
    RequireStore();
    QueueInfo info = ReadQueue(*db_, name_, name);
    if (!(options & (MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE))) return info;
    const bool exclusive = (options & MQOO_INPUT_EXCLUSIVE) ||
                           ((options & MQOO_INPUT_AS_Q_DEF) && info.def_input_open == MQOO_INPUT_EXCLUSIVE);
    PublishHeld();
    db_->SetDurability(Durability::kNormal);
    WithRoom(*db_, [&] {
      for (int round = 0;; ++round) {
        WriteTxn txn(*db_);
        // Every input open stands in the way of an exclusive one; only an
        // exclusive one in the way of a shared one. Those of ended processes
        // do not count: they are released, once.
        std::set<std::int64_t> holders;
        {
          Stmt q(*db_, "SELECT owner, exclusive FROM opens WHERE queue_id = ?1");
          q.Bind(1, info.id);
          while (q.Step())
            if (exclusive || q.Int(1) != 0) holders.insert(q.Int(0));
        }
        if (!holders.empty()) {
          bool released = false;
          for (std::int64_t owner : holders) {
            if (owner != token_ && round == 0 && !OwnerAlive(owner)) {
              ReleaseOwner(owner);
              released = true;
            }
          }
          if (released) {
            txn.Commit();
            RemoveReleasedPages();
            continue;
          }
          throw MqError(MQRC_OBJECT_IN_USE, "queue '" + info.name + "' is open for " +
                                                (exclusive ? "input" : "exclusive input") + " already");
        }
        Stmt(*db_, "INSERT INTO opens(queue_id, owner, exclusive) VALUES (?1, ?2, ?3)")
            .Bind(1, info.id)
            .Bind(2, token_)
            .Bind(3, exclusive ? 1 : 0)
            .Run();
        info.open_id = sqlite3_last_insert_rowid(db_->handle());
        txn.Commit();
        return;
      }
    });
    return info;
  }

  void CloseQueue(const QueueInfo& queue) override {
    if (queue.open_id == 0) return;
    std::lock_guard lock(mu_);
    RequireStore();
    PublishHeld();
    db_->SetDurability(Durability::kNormal);
    WithRoom(*db_, [&] {
      WriteTxn txn(*db_);
      Stmt(*db_, "DELETE FROM opens WHERE id = ?1 AND owner = ?2").Bind(1, queue.open_id).Bind(2, token_).Run();
      txn.Commit();
    });
  }

  bool CommitOnDisconnect() const override { return commit_on_disconnect_; }

  void Put(const QueueInfo& queue, const MQMD& md, const void* body, std::size_t length, bool syncpoint) override {
    std::lock_guard lock(mu_);
    RequireStore();
    NoticeLostHeldTransaction();
    const std::int64_t expires = ExpiresAt(md.Expiry, NowMs());
    if (syncpoint) {
      CheckUncommittedLimit();
      const int slot = ReserveForPut(queue);
      try {
        pending_.Add(queue.id, md, body, length, expires);
      } catch (...) {
        page_.page->GiveOne(slot);
        throw;
      }
      auto& p = pending_per_queue_[queue.id];
      ++p.count;
      p.priorities |= PriorityBit(md.Priority);
      pending_persistent_ = pending_persistent_ || md.Persistence == MQPER_PERSISTENT;
      return;
    }
    PublishHeld();
    WithLogRoom(*db_, [&] { PutNow(queue, md, body, length, expires); });
  }

  // Stores one message outside a unit of work.
  void PutNow(const QueueInfo& queue, const MQMD& md, const void* body, std::size_t length, std::int64_t expires) {
    db_->SetDurability(md.Persistence == MQPER_PERSISTENT ? Durability::kFull : Durability::kNormal);
    for (int round = 0;; ++round) {
      WriteTxn txn(*db_);
      QueueCounters c;
      std::int64_t last = 0;
      if (put_cache_.queue_id == queue.id && put_cache_.data_version == DataVersionInTxn()) {
        // Nothing was committed since this connection's last put to the queue.
        c = put_cache_.counters;
        last = put_cache_.last_seq;
        MarkPriorities(*db_, queue.id, c, PriorityBit(md.Priority));
      } else {
        put_cache_.queue_id = 0;
        std::int64_t last_of_priority = 0;
        {
          Stmt q(*db_, kReadCountersAndLastKey);
          q.Bind(1, HeadKey(queue.id))
              .Bind(2, MessageKey(queue.id, md.Priority, 1))
              .Bind(3, MessageKey(queue.id, md.Priority, kSeqMask - 1));
          if (!q.Step()) throw MqError(MQRC_Q_DELETED, "queue '" + queue.name + "' was deleted");
          c.removed = q.Int(0);
          c.floor_seq = q.Int(1);
          c.priorities = q.Int(2);
          CheckCounters(c, queue.id);
          if (!q.IsNull(3)) last_of_priority = SeqOf(q.Int(3));
        }
        MarkPriorities(*db_, queue.id, c, PriorityBit(md.Priority));
        last = LastSeq(*db_, queue.id, c, md.Priority, last_of_priority);
      }
      if (!HasRoom(queue, last - c.removed, 1)) {
        // What fills it may be expired messages or the reservations of ended
        // processes: once they are gone, the put is tried again.
        if (round == 0 && FreeRoom(queue)) {
          txn.Commit();
          RemoveReleasedPages();
          put_cache_.queue_id = 0;
          continue;
        }
        throw MqError(MQRC_Q_FULL, "queue '" + queue.name + "' is full");
      }
      StoredMessage m;
      m.id = MessageKey(queue.id, md.Priority, last + 1);
      m.md = md;
      m.expires = expires;
      Insert(m, body, length, 0);
      txn.Commit();
      put_cache_ = {queue.id, DataVersionInTxn(), c, last + 1};
      return;
    }
  }

  bool Get(const QueueInfo& queue, const GetRequest& request, BrowseCursor& cursor, GetResult& result) override {
    std::lock_guard lock(mu_);
    RequireStore();
    NoticeLostHeldTransaction();
    using Clock = std::chrono::steady_clock;
    const bool forever = request.wait_ms < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : request.wait_ms);
    for (int releases = 0;;) {
      std::int64_t version = request.wait_ms == 0 ? 0 : DataVersion();
      if (TryGet(queue, request, cursor, result)) return true;
      // Before saying there is nothing: what units of work of ended
      // processes claimed is given back (a bounded number of times, as
      // processes keep ending).
      if (releases < 100 && ReleaseDeadClaimers()) {
        ++releases;
        continue;
      }
      if (request.wait_ms == 0) return false;
      // Sleep until another connection commits something (or a process
      // holding claims ends), then look again.
      for (;;) {
        auto now = Clock::now();
        if (!forever && now >= deadline) return false;
        auto slice = std::chrono::milliseconds(200);
        if (!forever)
          slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                      std::chrono::milliseconds(1));
        WaitForChange(static_cast<int>(slice.count()));
        RequireStore();
        if (DataVersion() != version || ReleaseDeadClaimers()) break;
      }
    }
  }

  void Commit() override {
    std::lock_guard lock(mu_);
    RequireStore();
    NoticeLostHeldTransaction();
    if (uow_broken_) {
      BackoutLocked();
      throw MqError(MQRC_BACKED_OUT, "unit of work backed out: its gets could not be kept");
    }
    if (!held_ && pending_.empty() && claimed_.empty()) return;
    for (int attempt = 0;; ++attempt) {
      try {
        CommitOnce();
        break;
      } catch (const MqError& e) {
        // Lack of space: once room is made, the unit of work is tried again
        // as long as its held gets can all be taken again. Only a unit of
        // work that adds no messages may have the spare.
        bool again = e.reason() == MQRC_Q_SPACE_NOT_AVAILABLE && (attempt == 0 || pending_.empty());
        if (again) {
          DropHeldTransaction();
          again = MakeRoom(*db_, attempt) && RetakeHeld();
          if (!again) LoseHeldGets();
        }
        if (!again) {
          BackoutLocked();
          throw MqError(MQRC_BACKED_OUT, std::string("unit of work backed out: ") + e.what());
        }
      }
    }
    ClearUnitOfWork();
  }

  void Backout() override {
    std::lock_guard lock(mu_);
    RequireStore();
    BackoutLocked();
  }

  // One attempt at Commit. On failure a held transaction is left as it was
  // before (or gone, when SQLite had to roll it back).
  void CommitOnce() {
    bool persistent = pending_persistent_ ||
                      std::any_of(held_gets_.begin(), held_gets_.end(), [](auto& m) { return m.persistent(); }) ||
                      std::any_of(claimed_.begin(), claimed_.end(), [](auto& c) { return c.persistent; });
    try {
      std::optional<WriteTxn> txn;
      if (!held_) {
        db_->SetDurability(persistent ? Durability::kFull : Durability::kNormal);
        txn.emplace(*db_);
      } else {
        // Lets a failed commit undo its own changes but keep the held gets.
        Stmt(*db_, "SAVEPOINT uow_commit").Run();
      }
      // Per queue: gets made final here, the highest sequence number among
      // the held ones (they leave `messages` now), and the priorities put.
      struct QueueWork {
        std::int64_t got = 0, last_got = 0, priorities = 0;
      };
      std::map<std::int64_t, QueueWork> work;
      for (const auto& c : claimed_) ++work[c.queue_id].got;
      for (const auto& m : held_gets_) {
        auto& w = work[m.queue_id];
        ++w.got;
        w.last_got = std::max(w.last_got, SeqOf(m.id));
      }
      for (const auto& [queue_id, p] : pending_per_queue_) work[queue_id].priorities |= p.priorities;
      for (auto& [queue_id, w] : work) {
        if (w.got > 0) Stmt(*db_, kAddRemoved).Bind(1, HeadKey(queue_id)).Bind(2, w.got).Bind(3, w.last_got).Run();
        if (w.priorities == 0) continue;
        QueueCounters c;
        if (!ReadCounters(*db_, queue_id, c)) throw MqError(MQRC_BACKED_OUT, "a queue of the unit of work was deleted");
        MarkPriorities(*db_, queue_id, c, w.priorities);
        next_seq_[queue_id] = LastSeq(*db_, queue_id, c);
      }
      pending_.ForEach([&](std::int64_t queue_id, const MQMD& md, const unsigned char* body, std::size_t length,
                           std::int64_t expires) {
        StoredMessage m;
        m.queue_id = queue_id;
        m.md = md;
        m.expires = expires;
        m.id = MessageKey(queue_id, md.Priority, ++next_seq_[queue_id]);
        Insert(m, body, length, 0);
      });
      if (!claimed_.empty()) Stmt(*db_, kDropClaimed).Bind(1, token_).Run();
      // The puts' room passes from the reservations to the depth with this
      // commit: no one with the write lock may see both (or neither). When
      // the commit fails, the reservations stand for a commit tried again.
      const std::vector<ConnectionPage::Room> reserved = TakeReservations();
      try {
        if (held_) {
          db_->Commit();
          EndHeld();
        } else {
          txn->Commit();
        }
      } catch (...) {
        PutBackReservations(reserved);
        throw;
      }
    } catch (...) {
      if (held_ && !sqlite3_get_autocommit(db_->handle()))
        sqlite3_exec(db_->handle(), "ROLLBACK TO uow_commit", nullptr, nullptr, nullptr);
      throw;
    }
  }

  bool InUnitOfWork() const override {
    std::lock_guard lock(mu_);
    return !pending_.empty() || !claimed_.empty() || !held_gets_.empty();
  }

  // Called by the flusher: publishes a held transaction left idle.
  void PublishIfIdle() {
    std::unique_lock lock(mu_, std::try_to_lock);
    if (!lock.owns_lock() || !held_ || std::chrono::steady_clock::now() - last_use_ < kHeldIdle) return;
    try {
      PublishHeld();
    } catch (...) {
      // Gets it could not keep are back on their queue, and the unit of work
      // is marked broken; the next Commit reports the loss.
    }
  }

  bool Holding() const { return held_; }

 private:
  // Per-connection settings: a larger write-ahead log between checkpoints
  // (consecutive commits rewrite the same few pages, so a checkpoint copies
  // far fewer pages than the log holds), kept at its size across checkpoints
  // and connections, since overwriting a log costs one flush per commit and
  // growing it two. (A size limit would also truncate it on every close.)
  void Tune() {
    db_->Exec("PRAGMA wal_autocheckpoint=4000");
    int keep = 1;
    sqlite3_file_control(db_->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    // Closing the last connection would otherwise checkpoint the log into the
    // database with three flushes: most of a one-shot program's run. What the
    // log holds is as durable there; the next checkpoint moves it on.
    sqlite3_db_config(db_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }

  // ------------------------------------------------ room for uncommitted puts

  // The slot of this connection's page that holds its reservation on queue
  // `queue_id`, or -1.
  int SlotOf(std::int64_t queue_id) {
    if (!page_.page) return -1;
    if (slot_cache_ >= 0 && page_.page->SlotQueue(slot_cache_) == queue_id) return slot_cache_;
    slot_cache_ = page_.page->FindSlot(queue_id);
    return slot_cache_;
  }

  // A slot for queue `queue_id`: a free one, or one whose queue has no
  // uncommitted puts any more. With the write lock held.
  int AllocateSlot(std::int64_t queue_id) {
    ConnectionPage& page = *page_.page;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < ConnectionPage::kSlots; ++i) {
        const ConnectionPage::Room r = page.Load(i);
        if (pass == 0 ? page.SlotQueue(i) == 0 : r.reserved == 0 && r.used == 0) {
          page.SetSlotQueue(i, queue_id);
          return i;
        }
      }
    }
    throw MqError(MQRC_RESOURCE_PROBLEM, "a unit of work can hold uncommitted puts to at most " +
                                             std::to_string(ConnectionPage::kSlots) + " queues");
  }

  // What the other connections have reserved on queue `queue_id`; with
  // `cut`, their reservations are first cut back to what they use, which
  // makes the sum exact. With the write lock held.
  std::int64_t ReservedByOthers(std::int64_t queue_id, bool cut) {
    RefreshPeers();
    std::int64_t sum = 0;
    for (const Peer& p : peers_) {
      if (!p.page) continue;
      for (int i = 0; i < ConnectionPage::kSlots; ++i)
        if (p.page->SlotQueue(i) == queue_id) sum += cut ? p.page->CutToUsed(i) : p.page->Load(i).reserved;
    }
    return sum;
  }

  // Whether `queue`, holding `depth` messages, has room for `n` more beside
  // what every connection (this one too) has reserved for uncommitted puts.
  // With the write lock held.
  bool HasRoom(const QueueInfo& queue, std::int64_t depth, std::int64_t n) {
    const int slot = SlotOf(queue.id);
    auto mine = [&](bool cut) -> std::int64_t {
      if (slot < 0) return 0;
      return cut ? page_.page->CutToUsed(slot) : page_.page->Load(slot).reserved;
    };
    if (depth + ReservedByOthers(queue.id, false) + mine(false) + n <= queue.max_depth) return true;
    return depth + ReservedByOthers(queue.id, true) + mine(true) + n <= queue.max_depth;
  }

  // Makes room on a full queue: gives back what ended processes reserved or
  // claimed there and removes expired messages. With the write lock held;
  // true when it changed anything (to be committed).
  bool FreeRoom(const QueueInfo& queue) {
    RefreshPeers();
    std::vector<std::int64_t> dead;
    for (const Peer& p : peers_) {
      if (!p.page) continue;
      const int slot = p.page->FindSlot(queue.id);
      if (slot >= 0 && p.page->Load(slot).used > 0 && !ProcessAlive(p.pid, p.start_time)) dead.push_back(p.token);
    }
    for (std::int64_t token : dead) ReleaseOwner(token);
    const bool purged = PurgeExpired(NowMs()) > 0;
    return purged || !dead.empty();
  }

  // Takes room on `queue` for one more uncommitted put of this connection,
  // and returns the slot it came from. Within the reservation that costs no
  // lock; past it, the write lock is taken and the reservation grows to what
  // the put needs and as much again as the unit of work has put there (at
  // most kMaxExtraReservation, half the room left, and what the unit of work
  // may still hold), so a unit of work takes the lock a logarithmic number
  // of times. Another connection that finds the queue full cuts reservations
  // back to what they use, so no put is refused while the queue has room.
  // Throws MQRC_Q_FULL when the queue, with everyone's uncommitted puts and
  // gets, has none.
  int ReserveForPut(const QueueInfo& queue) {
    int slot = SlotOf(queue.id);
    if (slot >= 0 && page_.page->TakeOne(slot)) return slot;
    if (!page_.page) {
      PublishHeld();
      EnsurePage();
    }
    for (int round = 0;; ++round) {
      std::optional<WriteTxn> txn;
      if (!held_) txn.emplace(*db_);
      // Gets of the held transaction are gone from `messages` but still count.
      std::int64_t held_seq = 0;
      for (const auto& m : held_gets_)
        if (m.queue_id == queue.id) held_seq = std::max(held_seq, SeqOf(m.id));
      const std::int64_t depth = ReadDepth(*db_, queue.id, held_seq);
      if (depth < 0) throw MqError(MQRC_Q_DELETED, "queue '" + queue.name + "' was deleted");
      slot = SlotOf(queue.id);
      const std::int64_t used = slot >= 0 ? page_.page->Load(slot).used : 0;
      std::int64_t others = ReservedByOthers(queue.id, false);
      if (depth + others + used >= queue.max_depth) others = ReservedByOthers(queue.id, true);
      if (depth + others + used >= queue.max_depth) {
        if (round < 2 && held_) {
          // Ended processes and expired messages are looked for in a
          // transaction of their own.
          PublishHeld();
          continue;
        }
        if (round < 2 && FreeRoom(queue)) {
          txn->Commit();
          RemoveReleasedPages();
          continue;
        }
        throw MqError(MQRC_Q_FULL, "queue '" + queue.name + "' is full");
      }
      const std::int64_t room_after = queue.max_depth - (depth + others + used + 1);
      const std::int64_t may_still = max_uncommitted_ - static_cast<std::int64_t>(pending_.size()) - 1;
      const std::int64_t extra =
          std::max<std::int64_t>(0, std::min({used + 1, room_after / 2, kMaxExtraReservation, may_still}));
      if (slot < 0) slot = AllocateSlot(queue.id);
      page_.page->Store(slot, {static_cast<std::uint32_t>(used + 1 + extra), static_cast<std::uint32_t>(used + 1)});
      return slot;  // nothing was written: the transaction ends without a commit
    }
  }

  // Zeroes this connection's reservations and returns them as they were.
  std::vector<ConnectionPage::Room> TakeReservations() {
    std::vector<ConnectionPage::Room> old;
    if (!page_.page) return old;
    for (int i = 0; i < ConnectionPage::kSlots; ++i) {
      old.push_back(page_.page->Load(i));
      page_.page->Store(i, {});
    }
    return old;
  }

  void PutBackReservations(const std::vector<ConnectionPage::Room>& old) {
    for (std::size_t i = 0; i < old.size(); ++i) page_.page->Store(static_cast<int>(i), old[i]);
  }

  // Gives the connection the page it could not have when it connected.
  // Throws when it still cannot (MQRC_Q_SPACE_NOT_AVAILABLE: a full disk).
  void EnsurePage() {
    if (page_.page) return;
    db_->SetDurability(Durability::kNormal);
    try {
      WithRoom(*db_, [&] {
        WriteTxn txn(*db_);
        page_.Reset();
        page_.page = ConnectionPage::Create(db_->path(), token_);
        Stmt(*db_, "UPDATE owners SET page = 1 WHERE token = ?1").Bind(1, token_).Run();
        txn.Commit();
      });
    } catch (...) {
      page_.Reset();
      throw;
    }
  }

  // ---------------------------------------------------------- expiry

  // Removes messages that expired by `now`, at most a batch at a time,
  // counting them as removed from their queues. In a write transaction;
  // returns how many.
  std::int64_t PurgeExpired(std::int64_t now) {
    std::vector<std::int64_t> ids;
    {
      Stmt q(*db_, "SELECT id FROM messages WHERE expires <= ?1 LIMIT 10000");
      q.Bind(1, now);
      while (q.Step()) ids.push_back(q.Int(0));
    }
    return RemoveExpired(ids);
  }

  // Removes the expired messages with these keys that are still there.
  std::int64_t RemoveExpired(const std::vector<std::int64_t>& ids) {
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> removed;  // queue: count, highest sequence
    for (std::int64_t id : ids) {
      Stmt(*db_, "DELETE FROM messages WHERE id = ?1").Bind(1, id).Run();
      if (sqlite3_changes(db_->handle()) != 1) continue;
      auto& [count, last] = removed[id >> kQueueShift];
      ++count;
      last = std::max(last, SeqOf(id));
    }
    std::int64_t total = 0;
    for (const auto& [queue_id, r] : removed) {
      Stmt(*db_, kAddRemoved).Bind(1, HeadKey(queue_id)).Bind(2, r.first).Bind(3, r.second).Run();
      total += r.first;
    }
    return total;
  }

  // Removes what SelectNext passed over as expired. In a write transaction.
  bool RemoveExpiredSeen() {
    if (expired_seen_.empty()) return false;
    RemoveExpired(expired_seen_);
    expired_seen_.clear();
    return true;
  }

  // Inserts a message into `messages`, or into `claimed` for `owner`.
  void Insert(const StoredMessage& m, const void* body, std::size_t length, std::int64_t owner) {
    const std::string md = PackDescriptor(m.md);
    Stmt s(*db_, owner ? kInsertClaimed : kInsertMessage);
    s.Bind(1, m.id)
        .Bind(2, m.persistent() ? 1 : 0)
        .Bind(3, m.backout_count)
        .BindBlob(4, md.data(), md.size())
        .BindBlob(5, body, length);
    if (owner) s.Bind(6, owner);
    if (m.expires) s.Bind(7, m.expires);
    s.Run();
  }

  // Reads the next message for `request` inside the current transaction.
  // What SelectNext found.
  enum class Found { kNothing, kMessage, kDamaged };

  // Reads the next message for `request` inside the current transaction. A
  // row that cannot be used as it is comes back as kDamaged, with m.id set
  // and `damage` saying what is wrong.
  Found SelectNext(const QueueInfo& queue, const GetRequest& request, const BrowseCursor& cursor, bool bounded,
                   std::int64_t now, StoredMessage& m, std::string& damage) {
    int variant = (request.match_msg_id ? 1 : 0) | (request.match_correl_id ? 2 : 0) | (bounded ? 4 : 0);
    // Messages expired by `now` are passed over and noted in expired_seen_,
    // for the caller to remove.
    for (std::int64_t from = HeadKey(queue.id) + 1;;) {
      Stmt q(*db_, kSelectNext[variant]);
      q.Bind(1, from).Bind(6, TailKey(queue.id) - 1);
      if (request.match_msg_id) q.BindBlob(2, request.msg_id, sizeof request.msg_id);
      if (request.match_correl_id) q.BindBlob(3, request.correl_id, sizeof request.correl_id);
      if (bounded) q.Bind(4, cursor.a);
      if (!q.Step()) return Found::kNothing;
      m.id = q.Int(0);
      m.queue_id = queue.id;
      if (q.IsInteger(5) && q.Int(5) <= now) {
        expired_seen_.push_back(m.id);
        from = m.id + 1;
        continue;
      }
      const char* fault = nullptr;
      if (!q.IsInteger(2) || q.Int(2) < 0 || q.Int(2) > std::numeric_limits<MQLONG>::max())
        fault = "its backout count is out of range";
      else if (!q.IsNull(5) && !q.IsInteger(5))
        fault = "its expiry time is not a number";
      else
        fault = UnpackDescriptor(q.Blob(3), q.Bytes(3), m.md);
      if (fault) {
        damage = fault;
        return Found::kDamaged;
      }
      m.backout_count = q.Int(2);
      m.expires = q.IsNull(5) ? 0 : q.Int(5);
      m.md.Persistence = q.Int(1) ? MQPER_PERSISTENT : MQPER_NOT_PERSISTENT;
      auto body = static_cast<const unsigned char*>(q.Blob(4));
      m.body.assign(body, body + q.Bytes(4));
      return Found::kMessage;
    }
  }

  // Moves a message that cannot be read off its queue, counted as removed,
  // so that the messages behind it stay reachable; the row is kept in
  // `damaged` as it was, and errors.log says so. Runs in the caller's write
  // transaction.
  void SetAside(const QueueInfo& queue, std::int64_t id, const std::string& damage) {
    db_->Exec(kCreateDamaged);
    Stmt(*db_, kSetAside).Bind(1, id).Bind(2, damage).Bind(3, static_cast<std::int64_t>(std::time(nullptr))).Run();
    Stmt(*db_, "DELETE FROM messages WHERE id = ?1").Bind(1, id).Run();
    Stmt(*db_, kAddRemoved).Bind(1, HeadKey(queue.id)).Bind(2, 1).Bind(3, SeqOf(id)).Run();
    WriteErrorLog(DamagedMessage(queue, id, damage) + "; set aside");
  }

  std::string DamagedMessage(const QueueInfo& queue, std::int64_t id, const std::string& damage) const {
    return "message #" + std::to_string(SeqOf(id)) + " of queue '" + queue.name + "' on queue manager '" + name_ +
           "' is damaged: " + damage;
  }

  // True while the queue manager's file is the one this connection opened.
  // (While it is open here its inode cannot be reused, so a new queue manager
  // of the same name never passes for it.)
  bool StoreIsCurrent() const {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
    return st.st_dev == dev_ && st.st_ino == ino_;
  }

  // Throws MQRC_CONNECTION_BROKEN once the queue manager was deleted under
  // this connection: what it did from then on would go into a removed file.
  // Its unit of work went with the queue manager.
  void RequireStore() {
    if (!gone_ && StoreIsCurrent()) return;
    if (!gone_) {
      gone_ = true;
      if (held_) sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      EndHeld();
      ClearUnitOfWork();
    }
    throw MqError(MQRC_CONNECTION_BROKEN, "queue manager '" + name_ + "' was deleted");
  }

  // Called when a get found nothing: throws MQRC_Q_DELETED when that is
  // because the queue is gone (its counter row lives as long as it does), so
  // that a waiting get answers as soon as the deletion is committed.
  // Returns false (no message) otherwise.
  bool RequireQueue(const QueueInfo& queue) {
    Stmt q(*db_, "SELECT 1 FROM messages WHERE id = ?1");
    q.Bind(1, HeadKey(queue.id));
    if (!q.Step()) throw MqError(MQRC_Q_DELETED, "queue '" + queue.name + "' was deleted");
    return false;
  }

  // The message as a get returns it at `now`: its Expiry is the time left.
  static void Deliver(const StoredMessage& m, std::int64_t now, GetResult& result) {
    result.md = m.md;
    result.md.BackoutCount = static_cast<MQLONG>(m.backout_count);
    if (m.expires) result.md.Expiry = TimeLeft(m.expires, now, m.md.Expiry);
    result.body = m.body;
  }

  static void Deliver(StoredMessage&& m, std::int64_t now, GetResult& result) {
    result.md = m.md;
    result.md.BackoutCount = static_cast<MQLONG>(m.backout_count);
    if (m.expires) result.md.Expiry = TimeLeft(m.expires, now, m.md.Expiry);
    result.body = std::move(m.body);
  }

  bool TryGet(const QueueInfo& queue, const GetRequest& request, BrowseCursor& cursor, GetResult& result) {
    result.removed = false;
    StoredMessage m;
    if (request.mode != GetMode::kRemove) {
      // Browsing reads the committed state; a held transaction would show
      // this connection's own gets as gone, which is also right.
      const bool bounded = request.mode == GetMode::kBrowseNext && cursor.positioned;
      std::string damage;
      const std::int64_t now = NowMs();
      const Found found = SelectNext(queue, request, cursor, bounded, now, m, damage);
      // Expired messages it passed over leave the queue.
      if (!expired_seen_.empty()) {
        if (held_) {
          RemoveExpiredSeen();
        } else {
          db_->SetDurability(Durability::kNormal);
          WithRoom(*db_, [&] {
            WriteTxn txn(*db_);
            RemoveExpiredSeen();
            txn.Commit();
          });
        }
      }
      if (found == Found::kNothing) return RequireQueue(queue);
      // A damaged message is reported once; the cursor moves past it.
      cursor.positioned = true;
      cursor.a = m.id;
      if (found == Found::kDamaged)
        throw MqError(MQRC_OBJECT_DAMAGED, DamagedMessage(queue, m.id, damage) + "; the next get sets it aside");
      Deliver(std::move(m), now, result);
      return true;
    }
    if (request.syncpoint) return TryGetHeld(queue, request, result);
    PublishHeld();
    return WithRoom(*db_, [&] { return RemoveNow(queue, request, cursor, result); });
  }

  // Removes the next message outside the held transaction: for good, or
  // (persistent ones under MQGMO_SYNCPOINT_IF_PERSISTENT) as a claim.
  bool RemoveNow(const QueueInfo& queue, const GetRequest& request, BrowseCursor& cursor, GetResult& result) {
    StoredMessage m;
    // A removal outside a unit of work commits with the message's own
    // durability, which SQLite fixes before the transaction starts: guess
    // from the previous get and start over once when the guess was wrong.
    const bool if_persistent = request.syncpoint_if_persistent;
    Durability want = if_persistent || !last_get_persistent_ ? Durability::kNormal : Durability::kFull;
    for (;;) {
      db_->SetDurability(want);
      WriteTxn txn(*db_);
      expired_seen_.clear();
      // What a connection that died with an open transaction had got is
      // dealt with before anything is taken.
      if (ReleaseDeadHolders()) {
        txn.Commit();
        RemoveReleasedPages();
        continue;
      }
      std::string damage;
      const std::int64_t now = NowMs();
      const Found found = SelectNext(queue, request, cursor, false, now, m, damage);
      // Expired messages it passed over leave with whatever this transaction does.
      const bool removed_expired = RemoveExpiredSeen();
      if (found == Found::kNothing) {
        if (removed_expired) txn.Commit();
        return RequireQueue(queue);
      }
      if (found == Found::kDamaged) {
        SetAside(queue, m.id, damage);
        txn.Commit();
        continue;
      }
      Deliver(m, now, result);
      if (m.body.size() > request.buffer_length && !request.accept_truncated) {
        if (removed_expired) txn.Commit();
        return true;
      }
      const bool claim = if_persistent && m.persistent();
      if (claim) {
        CheckUncommittedLimit();
        // Claiming is not the final removal, so it need not reach the disk now.
        Stmt(*db_, "DELETE FROM messages WHERE id = ?1").Bind(1, m.id).Run();
        Insert(m, m.body.data(), m.body.size(), token_);
        Stmt(*db_, kAddRemoved).Bind(1, HeadKey(queue.id)).Bind(2, 0).Bind(3, SeqOf(m.id)).Run();
      } else {
        Durability need = m.persistent() ? Durability::kFull : Durability::kNormal;
        last_get_persistent_ = m.persistent();
        if (need != want) {
          want = need;
          continue;
        }
        Stmt(*db_, "DELETE FROM messages WHERE id = ?1").Bind(1, m.id).Run();
        Stmt(*db_, kAddRemoved).Bind(1, HeadKey(queue.id)).Bind(2, 1).Bind(3, SeqOf(m.id)).Run();
      }
      txn.Commit();
      if (claim) claimed_.push_back({queue.id, true});
      result.removed = true;
      return true;
    }
  }

  // A get under syncpoint runs inside a write transaction that stays open
  // across calls while the unit of work keeps working: the message is simply
  // deleted there, so a loop of gets ending in MQCMIT costs what one
  // transaction of deletes costs. Other writers wait meanwhile, so the
  // transaction is published (PublishHeld) as soon as the connection idles,
  // waits, does other work or has held it for kHeldMax.
  bool TryGetHeld(const QueueInfo& queue, const GetRequest& request, GetResult& result) {
    CheckUncommittedLimit();
    auto now = std::chrono::steady_clock::now();
    if (held_ && now - held_since_ > kHeldMax) PublishHeld();
    if (!held_) {
      // The commit durability is fixed here; the unit of work may end up
      // holding persistent messages, so take the safe one.
      db_->SetDurability(Durability::kFull);
      // The page lists the gets of this transaction; it still lists gets
      // that a rollback gave back, until their backout count is raised.
      if (page_.page && returned_.empty()) page_.page->ResetGot();
      for (int round = 0;; ++round) {
        Stmt(*db_, "BEGIN IMMEDIATE").Run();
        held_ = true;
        held_since_ = now;
        Flusher().Wake();
        // What a connection that died with an open transaction had got is
        // dealt with before anything is taken.
        if (round > 0 || !ReleaseDeadHolders()) break;
        db_->Commit();
        EndHeld();
        RemoveReleasedPages();
      }
    }
    last_use_ = now;
    StoredMessage m;
    BrowseCursor none;
    std::string damage;
    Found found;
    const std::int64_t now_ms = NowMs();
    expired_seen_.clear();
    while ((found = SelectNext(queue, request, none, false, now_ms, m, damage)) == Found::kDamaged)
      SetAside(queue, m.id, damage);
    RemoveExpiredSeen();
    if (found == Found::kNothing) {
      PublishHeld();
      return RequireQueue(queue);
    }
    Deliver(m, now_ms, result);
    if (m.body.size() > request.buffer_length && !request.accept_truncated) return true;
    try {
      Stmt(*db_, "DELETE FROM messages WHERE id = ?1").Bind(1, m.id).Run();
    } catch (const MqError&) {
      NoticeLostHeldTransaction();
      throw;
    }
    // Listed before the caller sees it: should this process die now, whoever
    // finds its transaction gone raises the message's backout count. A get
    // that cannot be listed is published as a claim at once instead.
    const bool listed = page_.page && page_.page->AddGot(m.id, m.backout_count);
    held_gets_.push_back(std::move(m));
    result.removed = true;
    last_use_ = std::chrono::steady_clock::now();
    if (!listed) PublishHeld();
    return true;
  }

  // Commits the held transaction with its gets turned into claims: the
  // deleted rows go to `claimed` under this connection's token, as they were.
  // When that fails for lack of space, room is made and the gets are taken
  // again; when they cannot be, they are back on their queues and the unit
  // of work is marked broken, for Commit to report.
  void PublishHeld() {
    for (int attempt = 0; held_; ++attempt) {
      try {
        PublishHeldOnce();
      } catch (const MqError& e) {
        DropHeldTransaction();
        bool again = e.reason() == MQRC_Q_SPACE_NOT_AVAILABLE && MakeRoom(*db_, attempt) && RetakeHeld();
        if (!again) {
          LoseHeldGets();
          throw;
        }
      }
    }
  }

  void PublishHeldOnce() {
    std::vector<ClaimedGet> marked;
    std::map<std::int64_t, std::int64_t> last_claimed;  // per queue
    for (const auto& m : held_gets_) {
      Insert(m, m.body.data(), m.body.size(), token_);
      marked.push_back({m.queue_id, m.persistent()});
      auto& last = last_claimed[m.queue_id];
      last = std::max(last, SeqOf(m.id));
    }
    for (auto [queue_id, last] : last_claimed)
      Stmt(*db_, kAddRemoved).Bind(1, HeadKey(queue_id)).Bind(2, 0).Bind(3, last).Run();
    db_->Commit();
    claimed_.insert(claimed_.end(), marked.begin(), marked.end());
    EndHeld();
    // They are claims now, which outlive this process; what a rollback gave
    // back stays listed until its backout count is raised.
    if (page_.page && returned_.empty()) page_.page->ResetGot();
  }

  void EndHeld() {
    held_ = false;
    held_gets_.clear();
  }

  // Ends the held transaction without keeping its work: its gets are back on
  // their queues as they were, and held_gets_ still lists them.
  void DropHeldTransaction() {
    if (!held_) return;
    if (!sqlite3_get_autocommit(db_->handle())) sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    held_ = false;
  }

  // Takes the gets of a dropped held transaction again, in a new one. False
  // (and nothing taken) when one of them has been taken by someone else
  // meanwhile or the store refuses.
  bool RetakeHeld() {
    if (held_gets_.empty()) return true;
    try {
      db_->SetDurability(Durability::kFull);
      Stmt(*db_, "BEGIN IMMEDIATE").Run();
      held_ = true;
      for (const auto& m : held_gets_) {
        Stmt(*db_, "DELETE FROM messages WHERE id = ?1").Bind(1, m.id).Run();
        if (sqlite3_changes(db_->handle()) != 1) {
          DropHeldTransaction();
          return false;
        }
      }
    } catch (const MqError&) {
      DropHeldTransaction();
      return false;
    }
    held_since_ = last_use_ = std::chrono::steady_clock::now();
    Flusher().Wake();
    return true;
  }

  // A statement that fails for lack of space or memory may make SQLite roll
  // the whole transaction back: then the held gets are back on their queues.
  void NoticeLostHeldTransaction() {
    if (!held_ || !sqlite3_get_autocommit(db_->handle())) return;
    held_ = false;
    LoseHeldGets();
  }

  // The gets of a dropped held transaction are back on their queues for
  // good: the unit of work has lost them, and they still owe a backout count.
  void LoseHeldGets() {
    if (held_gets_.empty()) return;
    for (const auto& m : held_gets_) returned_.push_back(m.id);
    held_gets_.clear();
    uow_broken_ = true;
  }

  void ClearPuts() {
    pending_.Clear();
    pending_per_queue_.clear();
    pending_persistent_ = false;
    TakeReservations();
  }

  void ClearUnitOfWork() {
    ClearPuts();
    claimed_.clear();
    returned_.clear();
    uow_broken_ = false;
    if (page_.page) page_.page->ResetGot();
  }

  void CheckUncommittedLimit() const {
    if (static_cast<std::int64_t>(pending_.size() + held_gets_.size() + claimed_.size()) >= max_uncommitted_)
      throw MqError(MQRC_SYNCPOINT_LIMIT_REACHED, "the unit of work holds the " + std::to_string(max_uncommitted_) +
                                                      " uncommitted messages queue manager '" + name_ + "' allows");
  }

  void BackoutLocked() {
    ClearPuts();
    NoticeLostHeldTransaction();
    if (held_) {
      try {
        // Held gets return inside the same transaction that removed them, so
        // no other getter can slip in between.
        for (auto& m : held_gets_) {
          ++m.backout_count;
          Insert(m, m.body.data(), m.body.size(), 0);
        }
        ReturnGets();
        db_->Commit();
        EndHeld();
        ClearUnitOfWork();
        return;
      } catch (const MqError&) {
        DropHeldTransaction();
        LoseHeldGets();
      }
    }
    if (!claimed_.empty() || !returned_.empty()) {
      db_->SetDurability(Durability::kNormal);
      WithRoom(*db_, [&] {
        WriteTxn txn(*db_);
        ReturnGets();
        txn.Commit();
      });
    }
    ClearUnitOfWork();
  }

  // Gives the claimed gets back to their queues and raises the backout count
  // of those a rollback has already put back.
  void ReturnGets() {
    for (std::int64_t id : returned_)
      Stmt(*db_, "UPDATE messages SET backout_count = backout_count + 1 WHERE id = ?1").Bind(1, id).Run();
    if (claimed_.empty()) return;
    Stmt(*db_, kReturnClaimed).Bind(1, token_).Run();
    Stmt(*db_, kDropClaimed).Bind(1, token_).Run();
  }

  // The pager's change counter: moves on every commit by any connection.
  // Current once a transaction has started (or just after this connection's
  // own commit).
  std::int64_t DataVersionInTxn() {
    unsigned int v = 0;
    if (sqlite3_file_control(db_->handle(), "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK) return -1;
    return v;
  }

  std::int64_t DataVersion() {
    Stmt q(*db_, "PRAGMA data_version");
    return q.Step() ? q.Int(0) : 0;
  }

  // Blocks for up to `ms` milliseconds or until the write-ahead log changes.
  void WaitForChange(int ms) {
    if (notify_fd_ < 0 && !notify_failed_) {
      notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      std::string wal = std::string(sqlite3_db_filename(db_->handle(), "main")) + "-wal";
      // IN_ATTRIB: removing the log (with its queue manager) changes its link count.
      if (notify_fd_ < 0 || inotify_add_watch(notify_fd_, wal.c_str(), IN_MODIFY | IN_ATTRIB) < 0) {
        if (notify_fd_ >= 0) close(notify_fd_);
        notify_fd_ = -1;
        notify_failed_ = true;
      }
    }
    if (notify_fd_ < 0) {
      // No change notification: a short sleep keeps the core idle.
      usleep(static_cast<useconds_t>(std::min(ms, 10)) * 1000);
      return;
    }
    pollfd p{notify_fd_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[4096];
      while (read(notify_fd_, buf, sizeof buf) > 0) {
      }
    }
  }

  // ------------------------------------------------ connections that ended

  // Brings peers_ up to date with the owners table. In a transaction.
  void RefreshPeers() {
    const std::int64_t version = DataVersionInTxn();
    if (version >= 0 && version == db_->MarkedVersion()) return;
    std::vector<Peer> fresh;
    Stmt q(*db_, "SELECT token, pid, start_time, page FROM owners WHERE token <> ?1");
    q.Bind(1, token_);
    while (q.Step()) {
      Peer p;
      p.token = q.Int(0);
      p.pid = q.Int(1) > 0 && q.Int(1) <= INT32_MAX ? static_cast<pid_t>(q.Int(1)) : 0;
      p.start_time = q.Int(2);
      auto known = std::find_if(peers_.begin(), peers_.end(), [&](const Peer& k) { return k.token == p.token; });
      if (known != peers_.end()) p.page = std::move(known->page);
      if (!p.page && q.Int(3) != 0) p.page = ConnectionPage::Open(db_->path(), p.token);
      fresh.push_back(std::move(p));
    }
    peers_ = std::move(fresh);
    db_->MarkVersion(version);
  }

  // Whether owner `token` is a live process's connection.
  bool OwnerAlive(std::int64_t token) {
    Stmt q(*db_, "SELECT pid, start_time FROM owners WHERE token = ?1");
    q.Bind(1, token);
    return q.Step() && q.Int(0) > 0 && q.Int(0) <= INT32_MAX && ProcessAlive(static_cast<pid_t>(q.Int(0)), q.Int(1));
  }

  // Gives back what the connection `token` of an ended process held: the
  // gets of its open transaction (which SQLite put back as they were; each
  // returns with its backout count raised, once -- a count that moved on
  // since was raised already), its claims (likewise raised), its opens and
  // its entry. In a write transaction; its page goes once that commits
  // (RemoveReleasedPages).
  void ReleaseOwner(std::int64_t token) {
    bool has_page = false;
    {
      Stmt q(*db_, "SELECT page FROM owners WHERE token = ?1");
      q.Bind(1, token);
      // Without its entry it was released already; only claims may be left.
      has_page = q.Step() && q.Int(0) != 0;
    }
    if (has_page) {
      std::unique_ptr<ConnectionPage> own;
      ConnectionPage* page = nullptr;
      for (const Peer& p : peers_)
        if (p.token == token) page = p.page.get();
      if (!page) page = (own = ConnectionPage::Open(db_->path(), token)).get();
      for (int i = 0; page && i < page->GotCount(); ++i) {
        const ConnectionPage::Got got = page->GotAt(i);
        Stmt(*db_, "UPDATE messages SET backout_count = backout_count + 1 WHERE id = ?1 AND backout_count = ?2")
            .Bind(1, got.id)
            .Bind(2, got.backout_count)
            .Run();
      }
    }
    Stmt(*db_, kReturnClaimed).Bind(1, token).Run();
    Stmt(*db_, kDropClaimed).Bind(1, token).Run();
    Stmt(*db_, "DELETE FROM opens WHERE owner = ?1").Bind(1, token).Run();
    Stmt(*db_, "DELETE FROM owners WHERE token = ?1").Bind(1, token).Run();
    released_.push_back(token);
    db_->MarkVersion(-1);
  }

  // Removes the pages of connections released by a transaction that is over:
  // those without an entry (had it rolled back, the entry is still there).
  void RemoveReleasedPages() {
    for (std::int64_t token : released_) {
      Stmt q(*db_, "SELECT 1 FROM owners WHERE token = ?1");
      q.Bind(1, token);
      if (q.Step()) continue;
      peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [&](const Peer& p) { return p.token == token; }),
                   peers_.end());
      ConnectionPage::Remove(db_->path(), token);
    }
    released_.clear();
  }

  // In a write transaction, before a get takes anything: a connection whose
  // process died with its transaction open has its gets back on their queues
  // as they were. Their backout counts are raised (and all else it held
  // given back) before anyone can take them. True when it released one.
  bool ReleaseDeadHolders() {
    RefreshPeers();
    std::vector<std::int64_t> dead;
    for (const Peer& p : peers_)
      if (p.page && p.page->GotCount() > 0 && !ProcessAlive(p.pid, p.start_time)) dead.push_back(p.token);
    for (std::int64_t token : dead) ReleaseOwner(token);
    return !dead.empty();
  }

  // Gives back the messages that units of work of ended processes still
  // claim. While no other connection claims anything this costs one seek in
  // the claims' owner index. True when it gave back anything.
  bool ReleaseDeadClaimers() {
    std::vector<std::int64_t> dead;
    std::int64_t after = 0;  // tokens are positive
    for (int owners = 0; owners < 10000; ++owners) {
      {
        Stmt q(*db_, "SELECT owner FROM claimed WHERE owner > ?1 ORDER BY owner LIMIT 1");
        q.Bind(1, after);
        if (!q.Step()) break;
        after = q.Int(0);
      }
      if (after != token_ && !OwnerAlive(after)) dead.push_back(after);
    }
    if (dead.empty()) return false;
    PublishHeld();
    db_->SetDurability(Durability::kNormal);
    WithRoom(*db_, [&] {
      WriteTxn txn(*db_);
      for (std::int64_t token : dead) ReleaseOwner(token);
      txn.Commit();
    });
    RemoveReleasedPages();
    return true;
  }

  // Gives back what connections of ended processes held, and removes pages
  // that no connection owns. Returns true when it released anything.
  bool RecoverDeadOwners() {
    std::vector<std::int64_t> dead;
    std::set<std::int64_t> owners;
    {
      Stmt q(*db_, "SELECT token, pid, start_time FROM owners");
      while (q.Step()) {
        owners.insert(q.Int(0));
        const bool alive =
            q.Int(1) > 0 && q.Int(1) <= INT32_MAX && ProcessAlive(static_cast<pid_t>(q.Int(1)), q.Int(2));
        if (q.Int(0) != token_ && !alive) dead.push_back(q.Int(0));
      }
    }
    std::vector<std::int64_t> strays;
    for (std::int64_t token : ConnectionPage::List(db_->path()))
      if (!owners.count(token)) strays.push_back(token);
    if (dead.empty() && strays.empty()) return false;
    db_->SetDurability(Durability::kNormal);
    WithRoom(*db_, [&] {
      WriteTxn txn(*db_);
      for (std::int64_t token : dead) ReleaseOwner(token);
      // Pages are made under the write lock with their owner's entry, so a
      // page without an entry seen here has lost its owner for good.
      for (std::int64_t token : strays) {
        Stmt q(*db_, "SELECT 1 FROM owners WHERE token = ?1");
        q.Bind(1, token);
        if (!q.Step()) ConnectionPage::Remove(db_->path(), token);
      }
      txn.Commit();
    });
    RemoveReleasedPages();
    return !dead.empty();
  }

  mutable std::mutex mu_;  // the caller's thread and the flusher
  std::string name_;
  std::filesystem::path path_;
  dev_t dev_ = 0;  // identity of the file opened
  ino_t ino_ = 0;
  bool gone_ = false;  // the queue manager was deleted under this connection
  std::unique_ptr<SqliteDb> db_;
  std::int64_t token_;
  UncommittedPuts pending_;  // puts of the unit of work
  struct PendingOnQueue {
    std::int64_t count = 0;
    std::int64_t priorities = 0;  // bit p: a put of priority p
  };
  std::map<std::int64_t, PendingOnQueue> pending_per_queue_;
  bool pending_persistent_ = false;
  const std::int64_t max_uncommitted_;  // puts and gets of one unit of work
  const bool commit_on_disconnect_;
  std::map<std::int64_t, std::int64_t> next_seq_;
  // This connection's page; its file goes with the connection.
  struct OwnPage {
    std::unique_ptr<ConnectionPage> page;
    std::filesystem::path db_path;
    std::int64_t token = 0;
    void Reset() {
      if (!page) return;
      page.reset();
      ConnectionPage::Remove(db_path, token);
    }
    ~OwnPage() { Reset(); }
  } page_;
  int slot_cache_ = -1;  // the page slot last used
  // The other connections, as of the data version db_->MarkedVersion().
  struct Peer {
    std::int64_t token = 0;
    pid_t pid = 0;  // 0: not a valid process id
    std::int64_t start_time = 0;
    std::unique_ptr<ConnectionPage> page;  // null when it has none
  };
  std::vector<Peer> peers_;
  std::vector<std::int64_t> released_;      // connections released by the current transaction
  std::vector<std::int64_t> expired_seen_;  // expired messages SelectNext passed over
  // What a put outside syncpoint left behind, valid while the database's
  // data version (which any commit, this connection's included, changes)
  // stays as it was just after that put.
  struct PutCache {
    std::int64_t queue_id = 0;  // 0: nothing cached
    std::int64_t data_version = 0;
    QueueCounters counters;
    std::int64_t last_seq = 0;
  } put_cache_;
  std::vector<ClaimedGet> claimed_;       // gets published as claims
  std::vector<StoredMessage> held_gets_;  // gets deleted in the held transaction
  std::vector<std::int64_t> returned_;    // gets a rollback gave back that still owe a backout count
  std::atomic<bool> held_ = false;        // also read by the flusher
  bool uow_broken_ = false;
  std::chrono::steady_clock::time_point held_since_, last_use_;
  bool last_get_persistent_ = false;
  int notify_fd_ = -1;
  bool notify_failed_ = false;
};

// One thread per process publishes held transactions that went idle; it
// sleeps while no connection holds one.
HeldFlusher& Flusher() {
  static HeldFlusher* flusher = [] {
    auto* f = new HeldFlusher;  // never destroyed: it may outlive static destructors
    // A forked child has no flusher thread and must not inherit a locked mutex.
    pthread_atfork([] { Flusher().mu_.lock(); }, [] { Flusher().mu_.unlock(); },
                   [] {
                     // Both were copied in whatever state the parent's threads left them.
                     new (&Flusher().mu_) std::mutex();
                     new (&Flusher().cv_) std::condition_variable();
                   });
    return f;
  }();
  return *flusher;
}

void HeldFlusher::Add(LocalConnection* c) {
  std::lock_guard lock(mu_);
  if (list_pid_ != getpid()) {
    list_pid_ = getpid();
    conns_.clear();  // after fork() these belong to the parent
  }
  conns_.push_back(c);
}

void HeldFlusher::Wake() {
  // The flusher thread itself wakes it too (publishing may take gets again),
  // holding mu_: once the thread runs, waking takes no lock.
  if (thread_pid_.load() != getpid()) {
    std::lock_guard lock(mu_);
    StartIfNeeded();
  }
  cv_.notify_one();
}

void HeldFlusher::Remove(LocalConnection* c) {
  std::lock_guard lock(mu_);
  conns_.erase(std::remove(conns_.begin(), conns_.end(), c), conns_.end());
}

void HeldFlusher::StartIfNeeded() {
  if (thread_pid_ == getpid()) return;
  thread_pid_ = getpid();
  std::thread([this] { Run(); }).detach();
}

void HeldFlusher::Run() {
  std::unique_lock lock(mu_);
  const pid_t me = getpid();
  while (thread_pid_ == me) {
    bool any = false;
    for (LocalConnection* c : conns_) {
      c->PublishIfIdle();
      any = any || c->Holding();
    }
    if (any)
      cv_.wait_for(lock, kHeldIdle);
    else
      cv_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

class LocalBackendImpl final : public Backend {
 public:
  std::unique_ptr<Connection> Connect(const std::string& name) override {
    return std::make_unique<LocalConnection>(ResolveQueueManagerName(name));
  }
};

}  // namespace

// ---------------------------------------------------------------- shared

std::unique_ptr<SqliteDb> OpenQueueManagerDb(const std::string& name, bool read_only) {
  RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
  auto path = QueueManagerPath(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    HomeExists();
    throw MqError(MQRC_Q_MGR_NAME_ERROR, "queue manager '" + name + "' does not exist");
  }
  for (;;) {
    std::unique_ptr<SqliteDb> db;
    try {
      db = std::make_unique<SqliteDb>(path, read_only ? OpenMode::kRead : OpenMode::kWrite);
      Stmt app(*db, "PRAGMA application_id");
      std::int64_t app_id = app.Step() ? app.Int(0) : 0;
      Stmt ver(*db, "PRAGMA user_version");
      std::int64_t version = ver.Step() ? ver.Int(0) : 0;
      if (app_id != kApplicationId)
        throw MqError(MQRC_Q_MGR_NOT_AVAILABLE, path.string() + " is not a queue manager database");
      if (version != kFormatVersion)
        throw MqError(MQRC_Q_MGR_NOT_AVAILABLE,
                      path.string() + " has unsupported format version " + std::to_string(version));
      // A store this process may not write is left as it is; writing to it
      // fails anyway.
      if (!read_only && sqlite3_db_readonly(db->handle(), "main") == 0 && !IsUpgraded(*db)) {
        WriteTxn txn(*db);
        if (!IsUpgraded(*db)) db->Exec(kUpgrade);
        txn.Commit();
      }
    } catch (const MqError& e) {
      // On a full disk even the log's shared index may find no room: the
      // spare gives way.
      if (e.reason() == MQRC_Q_SPACE_NOT_AVAILABLE && ReleaseSpare(path)) continue;
      throw MqError(MQRC_Q_MGR_NOT_AVAILABLE, "queue manager '" + name + "' is unusable: " + e.what());
    }
    return db;
  }
}

std::string ResolveQueueManagerName(const std::string& name) {
  if (!name.empty()) {
    RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
    return name;
  }
  std::string def = admin::DefaultQueueManager();
  if (def.empty()) throw MqError(MQRC_Q_MGR_NAME_ERROR, "there is no default queue manager");
  return def;
}

Backend& LocalBackend() {
  static LocalBackendImpl backend;
  return backend;
}

// ---------------------------------------------------------------- admin

namespace admin {

void CreateQueueManager(const std::string& name, bool make_default, std::int64_t max_uncommitted,
                        bool commit_on_disconnect) {
  RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
  if (max_uncommitted < 1 || max_uncommitted > kMaxUncommittedLimit)
    throw std::invalid_argument("the maximum of uncommitted messages must be a number from 1 to 999999999");
  std::error_code ec;
  std::filesystem::create_directories(HomeDir(), ec);
  if (ec) throw MqError(MQRC_RESOURCE_PROBLEM, "cannot create " + HomeDir().string() + ": " + ec.message());
  auto path = QueueManagerPath(name);
  if (std::filesystem::exists(path, ec))
    throw MqError(MQRC_OBJECT_ALREADY_EXISTS, "queue manager '" + name + "' already exists");
  // Build the database under a private name and link it into place, so that
  // no one ever opens a half-made queue manager and two creators cannot both win.
  auto tmp = path;
  tmp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(RandomToken());
  try {
    SqliteDb db(tmp, true);
    db.Exec("PRAGMA page_size=4096");
    db.Exec("PRAGMA journal_mode=WAL");
    db.Exec("BEGIN");
    db.Exec(kSchema);
    db.Exec(kUpgrade);
    Stmt(db, "INSERT INTO meta(key, value) VALUES ('name', ?1)").Bind(1, name).Run();
    if (commit_on_disconnect) Stmt(db, "INSERT INTO meta(key, value) VALUES ('ondisconnect', 'commit')").Run();
    Stmt(db, "INSERT INTO meta(key, value) VALUES ('ccsid', 1208)").Run();
    Stmt(db, "INSERT INTO meta(key, value) VALUES ('maxumsgs', ?1)").Bind(1, max_uncommitted).Run();
    db.Exec("PRAGMA application_id=1448627537");  // kApplicationId
    db.Exec("PRAGMA user_version=5");             // kFormatVersion
    db.Exec("COMMIT");
  } catch (...) {
    std::filesystem::remove(tmp, ec);
    throw;
  }
  int rc = link(tmp.c_str(), path.c_str());
  int err = errno;
  std::filesystem::remove(tmp, ec);
  if (rc != 0) {
    if (err == EEXIST) throw MqError(MQRC_OBJECT_ALREADY_EXISTS, "queue manager '" + name + "' already exists");
    throw MqError(MQRC_RESOURCE_PROBLEM, "cannot create " + path.string() + ": " + std::strerror(err));
  }
  KeepSpare(path);
  std::string current = DefaultQueueManager();
  if (make_default || current.empty()) WriteDefault(name);
}

void DeleteQueueManager(const std::string& name, bool force) {
  RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
  auto path = QueueManagerPath(name);
  std::error_code ec;
  // The registered connections are checked and the files removed under the
  // write lock, so a connection registering meanwhile is either seen here or
  // finds its file gone (LocalConnection's constructor).
  std::unique_ptr<SqliteDb> db;
  std::optional<WriteTxn> txn;
  if (!force) {
    try {
      db = OpenQueueManagerDb(name);
    } catch (const MqError& e) {
      // A store that cannot be opened cannot have connections either.
      if (e.reason() != MQRC_Q_MGR_NOT_AVAILABLE) throw;
    }
  }
  if (db) {
    KeepFilesOnClose(*db);
    try {
      txn.emplace(*db);
    } catch (const MqError&) {
      // A store that cannot be written (read-only) takes no new connections;
      // the ones registered are still read below.
    }
    std::set<std::int64_t> pids;
    Stmt q(*db, "SELECT pid, start_time FROM owners");
    while (q.Step()) {
      const std::int64_t pid = q.Int(0);
      if (pid > 0 && pid <= INT32_MAX && ProcessAlive(static_cast<pid_t>(pid), q.Int(1))) pids.insert(pid);
    }
    if (!pids.empty()) {
      std::string list;
      for (std::int64_t pid : pids) list += (list.empty() ? "" : ", ") + std::to_string(pid);
      throw MqError(MQRC_OBJECT_IN_USE, "queue manager '" + name + "' is in use by " +
                                            (pids.size() == 1 ? "process " : "processes ") + list);
    }
  }
  if (!std::filesystem::remove(path, ec))
    throw MqError(MQRC_Q_MGR_NAME_ERROR, "queue manager '" + name + "' does not exist");
  for (const char* suffix : {"-wal", "-shm", "-spare"}) {
    auto side = path;
    side += suffix;
    std::filesystem::remove(side, ec);
  }
  for (std::int64_t token : ConnectionPage::List(path)) ConnectionPage::Remove(path, token);
  std::ifstream in(DefaultFile());
  std::string current;
  if (std::getline(in, current) && current == name) std::filesystem::remove(DefaultFile(), ec);
}

std::string DefaultQueueManager() {
  std::ifstream in(DefaultFile());
  std::string name;
  if (!std::getline(in, name) || !IsValidName(name)) return {};
  std::error_code ec;
  return std::filesystem::is_regular_file(QueueManagerPath(name), ec) ? name : std::string();
}

std::vector<QueueManagerEntry> ListQueueManagers() {
  std::vector<QueueManagerEntry> out;
  std::error_code ec;
  if (!HomeExists()) return out;
  std::string def = DefaultQueueManager();
  std::filesystem::directory_iterator it(HomeDir(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = QueueManagerNameFromFile(it->path().filename().string());
    if (!name.empty()) out.push_back({name, name == def});
  }
  if (ec) throw MqError(MQRC_RESOURCE_PROBLEM, "cannot list " + HomeDir().string() + ": " + ec.message());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

void DefineQueue(const std::string& qmgr, const QueueInfo& attrs) {
  RequireValidName(attrs.name, MQRC_OBJECT_NAME_ERROR, "queue");
  auto db = OpenQueueManagerDb(qmgr);
  WriteTxn txn(*db);
  Stmt exists(*db, "SELECT 1 FROM queues WHERE name = ?1");
  exists.Bind(1, attrs.name);
  if (exists.Step())
    throw MqError(MQRC_OBJECT_ALREADY_EXISTS,
                  "queue '" + attrs.name + "' already exists on queue manager '" + qmgr + "'");
  Stmt(*db,
       "INSERT INTO queues(name, max_depth, max_msg_length, def_persistence, def_priority, def_input_open)"
       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .Bind(1, attrs.name)
      .Bind(2, attrs.max_depth)
      .Bind(3, attrs.max_msg_length)
      .Bind(4, attrs.def_persistence)
      .Bind(5, attrs.def_priority)
      .Bind(6, attrs.def_input_open == MQOO_INPUT_EXCLUSIVE ? MQOO_INPUT_EXCLUSIVE : MQOO_INPUT_SHARED)
      .Run();
  std::int64_t id = sqlite3_last_insert_rowid(db->handle());
  if (id >= (std::int64_t{1} << (63 - kQueueShift)) - 1)
    throw MqError(MQRC_RESOURCE_PROBLEM, "no more queue ids on queue manager '" + qmgr + "'");
  Stmt(*db,
       "INSERT INTO messages(id, persistent, backout_count, md, body, removed, floor_seq, priorities)"
       " VALUES (?1, 0, 0, x'', x'', 0, 0, 0)")
      .Bind(1, HeadKey(id))
      .Run();
  txn.Commit();
}

void DeleteQueue(const std::string& qmgr, const std::string& queue) {
  auto db = OpenQueueManagerDb(qmgr);
  WithRoom(*db, [&] {
    WriteTxn txn(*db);
    RequireValidName(queue, MQRC_UNKNOWN_OBJECT_NAME, "queue");
    // Only the id is read: a queue whose definition is damaged can be deleted.
    std::int64_t id = 0;
    {
      Stmt q(*db, "SELECT id FROM queues WHERE name = ?1");
      q.Bind(1, queue);
      if (!q.Step())
        throw MqError(MQRC_UNKNOWN_OBJECT_NAME, "queue '" + queue + "' not found on queue manager '" + qmgr + "'");
      if (q.IsInteger(0)) id = q.Int(0);
    }
    // An id out of range has no key range, so no messages either.
    if (id >= 1 && id <= kMaxQueueId) {
      Stmt(*db, "DELETE FROM messages WHERE id BETWEEN ?1 AND ?2").Bind(1, HeadKey(id)).Bind(2, TailKey(id)).Run();
      Stmt(*db, "DELETE FROM claimed WHERE id BETWEEN ?1 AND ?2").Bind(1, HeadKey(id)).Bind(2, TailKey(id)).Run();
      Stmt(*db, "DELETE FROM opens WHERE queue_id = ?1").Bind(1, id).Run();
      if (HasDamagedTable(*db))
        Stmt(*db, "DELETE FROM damaged WHERE id BETWEEN ?1 AND ?2").Bind(1, HeadKey(id)).Bind(2, TailKey(id)).Run();
    }
    Stmt(*db, "DELETE FROM queues WHERE name = ?1").Bind(1, queue).Run();
    txn.Commit();
  });
}

std::vector<QueueEntry> ListQueues(const std::string& qmgr) {
  auto db = OpenQueueManagerDb(qmgr, true);
  Stmt q(*db, IsUpgraded(*db) ? "SELECT " VEXAMQ_QUEUE_COLUMNS " FROM queues ORDER BY name"
                              : "SELECT " VEXAMQ_QUEUE_COLUMNS_BEFORE_UPGRADE " FROM queues ORDER BY name");
  std::vector<QueueEntry> out;
  while (q.Step()) {
    QueueEntry e;
    e.info = ReadQueueRow(q, qmgr);
    e.depth = ReadDepth(*db, e.info.id);
    e.damaged = DamagedCount(*db, e.info.id);
    out.push_back(std::move(e));
  }
  return out;
}

std::int64_t QueueDepth(const std::string& qmgr, const std::string& queue) {
  auto db = OpenQueueManagerDb(qmgr, true);
  std::int64_t id = ReadQueue(*db, qmgr, queue).id;
  return std::max<std::int64_t>(ReadDepth(*db, id), 0);
}

std::int64_t ClearQueue(const std::string& qmgr, const std::string& queue) {
  auto db = OpenQueueManagerDb(qmgr);
  return WithRoom(*db, [&] {
    WriteTxn txn(*db);
    std::int64_t id = ReadQueue(*db, qmgr, queue).id;
    QueueCounters c;
    if (!ReadCounters(*db, id, c))
      FailDamaged("queue '" + queue + "' on queue manager '" + qmgr + "' is damaged: no counters");
    const std::int64_t last = LastSeq(*db, id, c);
    Stmt(*db, "DELETE FROM messages WHERE id BETWEEN ?1 AND ?2")
        .Bind(1, HeadKey(id) + 1)
        .Bind(2, TailKey(id) - 1)
        .Run();
    std::int64_t n = sqlite3_changes(db->handle());
    Stmt(*db, kAddRemoved).Bind(1, HeadKey(id)).Bind(2, n).Bind(3, last).Run();
    // What was set aside as damaged goes too (it is not counted: it left the
    // queue when it was set aside).
    if (HasDamagedTable(*db))
      Stmt(*db, "DELETE FROM damaged WHERE id BETWEEN ?1 AND ?2").Bind(1, HeadKey(id)).Bind(2, TailKey(id)).Run();
    txn.Commit();
    return n;
  });
}

}  // namespace admin

}  // namespace vexamq
