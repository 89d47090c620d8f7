// Descriptor completion on put: message ids, default resolution and context.
#include "qmgr/descriptor.h"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "qmgr/names.h"

namespace vexamq {

namespace {

// Per-process identity of generated ids; rebuilt after a fork so that parent
// and child never hand out the same id.
struct IdSource {
  // Guards prefix, pid and counter together, so threads of one process never hand out the same id.
  std::mutex mu;
  // The process that made `prefix`; 0 before the first call, so the first id builds it, and a
  // forked child sees a mismatch and builds its own.
  pid_t pid = 0;
  // Random bytes, or the realtime clock's bytes when getrandom returns short.
  unsigned char prefix[12] = {};
  // The last number handed out under this prefix; reset to 0 with each new prefix.
  std::uint64_t counter = 0;
};

IdSource& Ids() {
  static IdSource source;
  return source;
}

// Effective user's name, or its numeric uid as text when getpwuid_r finds no entry or the
// 4096-byte buffer is too small.
std::string UserName() {
  passwd pw{};
  passwd* result = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &result) == 0 && result) return pw.pw_name;
  return std::to_string(geteuid());
}

std::string ProgramName() { return program_invocation_short_name ? program_invocation_short_name : ""; }

}  // namespace

// Layout: bytes 0-11 prefix, 12-15 pid, 16-23 counter, in native byte order; e.g. a process's
// third id carries counter 3.
void NewMessageId(MQBYTE24& id) {
  IdSource& s = Ids();
  std::lock_guard lock(s.mu);
  pid_t pid = getpid();
  if (pid != s.pid) {
    if (getrandom(s.prefix, sizeof s.prefix, 0) != static_cast<ssize_t>(sizeof s.prefix)) {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      std::memcpy(s.prefix, &ts, sizeof s.prefix < sizeof ts ? sizeof s.prefix : sizeof ts);
    }
    s.pid = pid;
    s.counter = 0;
  }
  std::uint32_t pid32 = static_cast<std::uint32_t>(pid);
  std::uint64_t n = ++s.counter;
  std::memcpy(id, s.prefix, 12);
  std::memcpy(id + 12, &pid32, 4);
  std::memcpy(id + 16, &n, 8);
}

void CompleteForPut(MQMD& md, MQLONG options, const QueueInfo& queue, const std::string& qmgr_name) {
  static const MQBYTE24 kNone = {0};
  // A MsgId of all zero bytes also gets a fresh id, even without MQPMO_NEW_MSG_ID.
  if ((options & MQPMO_NEW_MSG_ID) || std::memcmp(md.MsgId, kNone, sizeof kNone) == 0) NewMessageId(md.MsgId);
  if (options & MQPMO_NEW_CORREL_ID) NewMessageId(md.CorrelId);
  if (md.Priority == MQPRI_PRIORITY_AS_Q_DEF) md.Priority = queue.def_priority;
  // Priorities above 9 are stored as 9; e.g. 12 becomes 9.
  if (md.Priority > 9) md.Priority = 9;
  if (md.Persistence == MQPER_PERSISTENCE_AS_Q_DEF) md.Persistence = queue.def_persistence;
  if (md.CodedCharSetId == MQCCSI_Q_MGR) md.CodedCharSetId = kQueueManagerCcsid;
  md.BackoutCount = 0;
  // Only the first character decides blankness: a named reply queue with an empty or blank reply
  // queue manager gets this queue manager's name.
  if (md.ReplyToQ[0] != '\0' && md.ReplyToQ[0] != ' ' && (md.ReplyToQMgr[0] == '\0' || md.ReplyToQMgr[0] == ' '))
    SetField(md.ReplyToQMgr, sizeof md.ReplyToQMgr, qmgr_name);

  // Ids and defaults above apply even here; only the context fields stay as the caller set them.
  if (options & MQPMO_SET_ALL_CONTEXT) return;
  if (options & MQPMO_NO_CONTEXT) {
    std::memset(md.UserIdentifier, ' ', sizeof md.UserIdentifier);
    std::memset(md.AccountingToken, 0, sizeof md.AccountingToken);
    std::memset(md.ApplIdentityData, ' ', sizeof md.ApplIdentityData);
    md.PutApplType = MQAT_NO_CONTEXT;
    std::memset(md.PutApplName, ' ', sizeof md.PutApplName);
    std::memset(md.PutDate, ' ', sizeof md.PutDate);
    std::memset(md.PutTime, ' ', sizeof md.PutTime);
    std::memset(md.ApplOriginData, ' ', sizeof md.ApplOriginData);
    return;
  }
  if (!(options & MQPMO_SET_IDENTITY_CONTEXT)) {
    // Looked up once per process, on the first put that needs it.
    static const std::string user = UserName();
    SetField(md.UserIdentifier, sizeof md.UserIdentifier, user);
    std::memset(md.AccountingToken, 0, sizeof md.AccountingToken);
    std::memset(md.ApplIdentityData, ' ', sizeof md.ApplIdentityData);
  }
  // Origin context: who put the message and when (UTC).
  static const std::string program = ProgramName();
  md.PutApplType = MQAT_DEFAULT;
  SetField(md.PutApplName, sizeof md.PutApplName, program);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm utc{};
  gmtime_r(&ts.tv_sec, &utc);
  // Writes `value` right-aligned in `width` digits, zero-padded; higher digits are dropped.
  auto digits = [](char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
  };
  // PutDate is YYYYMMDD and PutTime HHMMSShh, both in UTC.
  digits(md.PutDate, utc.tm_year + 1900, 4);
  digits(md.PutDate + 4, utc.tm_mon + 1, 2);
  digits(md.PutDate + 6, utc.tm_mday, 2);
  digits(md.PutTime, utc.tm_hour, 2);
  digits(md.PutTime + 2, utc.tm_min, 2);
  digits(md.PutTime + 4, utc.tm_sec, 2);
  // Hundredths of a second: tv_nsec 123456789 / 10000000 gives 12.
  digits(md.PutTime + 6, static_cast<int>(ts.tv_nsec / 10000000), 2);
  std::memset(md.ApplOriginData, ' ', sizeof md.ApplOriginData);
}

}  // namespace vexamq
