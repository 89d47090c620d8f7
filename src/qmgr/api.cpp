// The eight exported calls: handle tables, argument checks, descriptor
// completion and the mapping of backend errors to completion and reason codes.
// Each call catches everything, so no exception leaves the library.
#include <unistd.h>
#include <vexamq/mqi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "qmgr/backend.h"
#include "qmgr/convert.h"
#include "qmgr/descriptor.h"
#include "qmgr/errors.h"
#include "qmgr/names.h"

// Gives each MQI entry point C linkage and default symbol visibility, so applications can bind to
// the unmangled names whatever the library's default visibility is.
#define VEXAMQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace vexamq {
namespace {

// State kept per object handle: the queue as opened, the open options that later puts and gets are
// checked against, the browse position that successive MQGET browses advance, and the context
// saved by destructive gets.
struct ObjectEntry {
  QueueInfo queue;
  // The MQOPEN options exactly as given. MQPUT, MQGET and PassContext read them to decide what
  // this handle may do.
  MQLONG options = 0;
  BrowseCursor cursor;
  bool has_context = false;  // a saved descriptor for MQPMO_PASS_*_CONTEXT
  // Meaningful only once has_context is true. MQGET overwrites it with the stored descriptor of
  // each message it removes.
  MQMD context{MQMD_DEFAULT};
};

// One per connection handle. It is held by shared_ptr so that a call which has already found it
// keeps it alive after MQDISC erases it from the registry. objects and next_hobj are only touched
// while mu is held.
struct ConnEntry {
  // The process that connected. Calls compare it with getpid() so that a forked child cannot use
  // its parent's connections.
  pid_t pid = 0;
  std::mutex mu;  // one call at a time per connection
  // Null once MQDISC has moved it out or the exit reaper has reset it. LockConn reports a null
  // connection as MQRC_HCONN_ERROR.
  std::unique_ptr<Connection> conn;
  std::map<MQHOBJ, ObjectEntry> objects;
  // Object handles are numbered per connection starting at 1, so the same number can name
  // different queues on different connections.
  MQHOBJ next_hobj = 1;
};

// Process-wide table from connection handle to entry. mu guards conns and next; the per-connection
// mutexes guard everything inside each entry.
struct Registry {
  std::mutex mu;
  std::map<MQHCONN, std::shared_ptr<ConnEntry>> conns;
  MQHCONN next = 1;
};

// Never destroyed: calls may still arrive from other threads while static
// destructors run at exit.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

// The connections this thread made, by the name it asked for, so a second
// MQCONN can answer "already connected" with the same handle.
thread_local std::map<std::string, MQHCONN> tls_connections;

// Backs out and closes the connections still open when the process exits
// normally; a killed process's gets are recovered by the next connection.
struct ExitReaper {
  // Both locks are only tried, so exit never blocks behind a call running in another thread. A
  // connection that is busy, or that belongs to another process, is left untouched.
  ~ExitReaper() {
    Registry& r = Reg();
    std::unique_lock lock(r.mu, std::try_to_lock);
    // If any thread holds the registry lock, nothing is reaped at all.
    if (!lock.owns_lock()) return;
    for (auto& [h, entry] : r.conns) {
      std::unique_lock conn_lock(entry->mu, std::try_to_lock);
      // Destroying the backend connection ends it. The entry stays in the map with a null conn, so
      // any later call on the handle fails in LockConn.
      if (conn_lock.owns_lock() && entry->pid == getpid()) entry->conn.reset();
    }
  }
} exit_reaper;

// Either output pointer may be null; a null one is simply not written.
void SetResult(PMQLONG cc, PMQLONG rc, MQLONG comp, MQLONG reason) {
  if (cc) *cc = comp;
  if (rc) *rc = reason;
}

// Failures that point at the installation rather than the caller go to an
// error log, since the reason code alone cannot say what is wrong; so does a
// queue manager that cannot be found (a wrong name, no default, another home).
void LogFailure(const char* call, MQLONG reason, const char* detail) {
  // Only these six reasons are logged. Reasons that describe a caller's mistake, such as
  // MQRC_OPTIONS_ERROR, reach the caller through the reason code alone.
  if (reason != MQRC_Q_MGR_NOT_AVAILABLE && reason != MQRC_UNEXPECTED_ERROR && reason != MQRC_RESOURCE_PROBLEM &&
      reason != MQRC_STORAGE_NOT_AVAILABLE && reason != MQRC_Q_SPACE_NOT_AVAILABLE && reason != MQRC_Q_MGR_NAME_ERROR)
    return;
  // Each line holds the call name, the decimal reason and the exception's text.
  WriteErrorLog(std::string(call) + " reason " + std::to_string(reason) + ": " + detail);
}

// Runs one call's body. On success the body sets the result itself; each exception becomes
// MQCC_FAILED. bad_alloc has to be caught before std::exception, from which it derives, and it is
// never logged. An MqError is logged only if LogFailure lets its reason through.
template <typename F>
void Guard(const char* call, PMQLONG cc, PMQLONG rc, F&& body) {
  try {
    body();
  } catch (const MqError& e) {
    SetResult(cc, rc, MQCC_FAILED, e.reason());
    LogFailure(call, e.reason(), e.what());
  } catch (const std::bad_alloc&) {
    SetResult(cc, rc, MQCC_FAILED, MQRC_STORAGE_NOT_AVAILABLE);
  } catch (const std::exception& e) {
    SetResult(cc, rc, MQCC_FAILED, MQRC_UNEXPECTED_ERROR);
    LogFailure(call, MQRC_UNEXPECTED_ERROR, e.what());
  } catch (...) {
    SetResult(cc, rc, MQCC_FAILED, MQRC_UNEXPECTED_ERROR);
    LogFailure(call, MQRC_UNEXPECTED_ERROR, "unknown exception");
  }
}

// The text only reaches the error log, never the caller.
[[noreturn]] void Fail(MQLONG reason, const char* what = "") { throw MqError(reason, what); }

// Copies the shared_ptr while the registry lock is held, then releases that lock. The entry
// therefore survives being erased, and the caller never holds both locks while it blocks.
std::shared_ptr<ConnEntry> FindConn(MQHCONN h) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  auto it = r.conns.find(h);
  // A handle inherited through fork() belongs to the parent's SQLite state.
  if (it == r.conns.end() || it->second->pid != getpid()) Fail(MQRC_HCONN_ERROR, "bad connection handle");
  return it->second;
}

// A connection held for one call: its entry, locked. Threads share handles,
// so MQDISC may have ended the connection while this call waited for the
// lock; the call then answers as for any unknown handle.
struct LockedConn {
  std::shared_ptr<ConnEntry> entry;
  std::unique_lock<std::mutex> lock;
  ConnEntry* operator->() const { return entry.get(); }
  ConnEntry& operator*() const { return *entry; }
};

// Lock order: MQDISC takes the registry lock while it holds a connection's mutex, so the registry
// lock must never be held while waiting for a connection's mutex. FindConn releases it before the
// wait here.
LockedConn LockConn(MQHCONN h) {
  LockedConn c{FindConn(h), {}};
  c.lock = std::unique_lock(c.entry->mu);
  // Checked after the wait, because MQDISC or the exit reaper may have emptied conn while this
  // thread was blocked.
  if (!c.entry->conn) Fail(MQRC_HCONN_ERROR, "connection was ended");
  return c;
}

// The reference points into c.objects. It stays valid until that entry is erased, and callers only
// use it while they hold the connection's lock.
ObjectEntry& FindObject(ConnEntry& c, MQHOBJ h) {
  auto it = c.objects.find(h);
  if (it == c.objects.end()) Fail(MQRC_HOBJ_ERROR, "bad object handle");
  return it->second;
}

// MQI structure ids are four characters, with no terminator to compare.
bool HasStrucId(const void* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Used for "at most one of these options" checks. For example, MQOO_INPUT_SHARED together with
// MQOO_INPUT_EXCLUSIVE gives two bits and is refused.
int CountBits(MQLONG v) { return __builtin_popcount(static_cast<unsigned>(v)); }

// The three input modes; an open may name at most one of them.
constexpr MQLONG kOpenInputOptions = MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE;
// Any open option bit outside this mask is refused with MQRC_OPTIONS_ERROR.
constexpr MQLONG kOpenKnown = 0x007FFFFF;
constexpr MQLONG kPutContextOptions = MQPMO_DEFAULT_CONTEXT | MQPMO_PASS_IDENTITY_CONTEXT | MQPMO_PASS_ALL_CONTEXT |
                                      MQPMO_SET_IDENTITY_CONTEXT | MQPMO_SET_ALL_CONTEXT | MQPMO_NO_CONTEXT;
// Put option bits outside this set are refused. Being in the set only means the option passes the
// check, not that any later step reads it.
constexpr MQLONG kPutKnown = MQPMO_SYNCPOINT | MQPMO_NO_SYNCPOINT | kPutContextOptions | MQPMO_NEW_MSG_ID |
                             MQPMO_NEW_CORREL_ID | MQPMO_ALTERNATE_USER_AUTHORITY | MQPMO_FAIL_IF_QUIESCING |
                             MQPMO_LOGICAL_ORDER | MQPMO_ASYNC_RESPONSE | MQPMO_SYNC_RESPONSE | MQPMO_RESOLVE_LOCAL_Q |
                             MQPMO_WARN_IF_NO_SUBS_MATCHED | MQPMO_RETAIN | MQPMO_MD_FOR_OUTPUT_ONLY |
                             MQPMO_SCOPE_QMGR | MQPMO_SUPPRESS_REPLYTO | MQPMO_NOT_OWN_SUBS;
// Get options this queue manager does not offer (cursor locking, signals).
constexpr MQLONG kGetUnsupported =
    MQGMO_SET_SIGNAL | MQGMO_MSG_UNDER_CURSOR | MQGMO_LOCK | MQGMO_UNLOCK | MQGMO_BROWSE_MSG_UNDER_CURSOR;
// Get option bits outside this mask are refused, as are the unsupported bits above even though
// they lie inside it.
constexpr MQLONG kGetKnown = 0x0007FFFF;

// Checks one put's options against themselves and against the handle's open options. A broader
// open authority covers a narrower one: MQOO_SET_ALL_CONTEXT permits every context option, and any
// of the four open context options permits MQPMO_PASS_IDENTITY_CONTEXT.
void CheckPutOptions(MQLONG options, const ObjectEntry& obj) {
  if (options & ~kPutKnown) Fail(MQRC_OPTIONS_ERROR, "unknown put option");
  if ((options & MQPMO_SYNCPOINT) && (options & MQPMO_NO_SYNCPOINT)) Fail(MQRC_OPTIONS_ERROR);
  if ((options & MQPMO_ASYNC_RESPONSE) && (options & MQPMO_SYNC_RESPONSE)) Fail(MQRC_OPTIONS_ERROR);
  if (CountBits(options & kPutContextOptions) > 1) Fail(MQRC_OPTIONS_ERROR, "more than one context option");
  // Setting or passing context needs the matching authority from MQOPEN.
  if ((options & MQPMO_SET_ALL_CONTEXT) && !(obj.options & MQOO_SET_ALL_CONTEXT)) Fail(MQRC_OPTIONS_ERROR);
  if ((options & MQPMO_SET_IDENTITY_CONTEXT) && !(obj.options & (MQOO_SET_IDENTITY_CONTEXT | MQOO_SET_ALL_CONTEXT)))
    Fail(MQRC_OPTIONS_ERROR);
  if ((options & MQPMO_PASS_ALL_CONTEXT) && !(obj.options & (MQOO_PASS_ALL_CONTEXT | MQOO_SET_ALL_CONTEXT)))
    Fail(MQRC_OPTIONS_ERROR);
  if ((options & MQPMO_PASS_IDENTITY_CONTEXT) && !(obj.options & (MQOO_PASS_IDENTITY_CONTEXT | MQOO_PASS_ALL_CONTEXT |
                                                                  MQOO_SET_IDENTITY_CONTEXT | MQOO_SET_ALL_CONTEXT)))
    Fail(MQRC_OPTIONS_ERROR);
}

// Copies the context saved on the handle named by MQPMO.Context into `md`.
void PassContext(ConnEntry& c, MQLONG options, MQHOBJ context_handle, MQMD& md) {
  // The context handle is looked up only among this connection's own objects; a handle from
  // another connection is reported as a bad context handle.
  auto it = c.objects.find(context_handle);
  if (it == c.objects.end() || !(it->second.options & MQOO_SAVE_ALL_CONTEXT))
    Fail(MQRC_CONTEXT_HANDLE_ERROR, "context handle not opened with MQOO_SAVE_ALL_CONTEXT");
  // A handle opened for saving that has not yet removed a message has nothing to pass.
  if (!it->second.has_context) Fail(MQRC_CONTEXT_NOT_AVAILABLE, "no context saved yet");
  const MQMD& from = it->second.context;
  // Identity fields are always copied. The origin fields below are copied only for
  // MQPMO_PASS_ALL_CONTEXT.
  std::memcpy(md.UserIdentifier, from.UserIdentifier, sizeof md.UserIdentifier);
  std::memcpy(md.AccountingToken, from.AccountingToken, sizeof md.AccountingToken);
  std::memcpy(md.ApplIdentityData, from.ApplIdentityData, sizeof md.ApplIdentityData);
  if (options & MQPMO_PASS_ALL_CONTEXT) {
    md.PutApplType = from.PutApplType;
    std::memcpy(md.PutApplName, from.PutApplName, sizeof md.PutApplName);
    std::memcpy(md.PutDate, from.PutDate, sizeof md.PutDate);
    std::memcpy(md.PutTime, from.PutTime, sizeof md.PutTime);
    std::memcpy(md.ApplOriginData, from.ApplOriginData, sizeof md.ApplOriginData);
  }
}

// The number of bytes that the caller's structure really has. Version 1 has only the version-1
// length, so copies to or from a caller's MQMD never go past its own size.
std::size_t MdLength(const MQMD& md) { return md.Version >= MQMD_VERSION_2 ? MQMD_LENGTH_2 : MQMD_LENGTH_1; }

// Accepts only MQMD versions 1 and 2, which are the only lengths MdLength knows.
void CheckMd(const MQMD* md) {
  if (!md || !HasStrucId(md->StrucId, MQMD_STRUC_ID) || md->Version < MQMD_VERSION_1 || md->Version > MQMD_VERSION_2)
    Fail(MQRC_MD_ERROR, "bad MQMD");
}

}  // namespace
}  // namespace vexamq

using namespace vexamq;

VEXAMQ_EXPORT void MQCONN(PMQCHAR pQMgrName, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
  Guard("MQCONN", pCompCode, pReason, [&] {
    if (!pHconn) Fail(MQRC_HCONN_ERROR);
    // A null name is treated as blank, and blank means the default queue manager.
    std::string name = pQMgrName ? TrimField(pQMgrName, MQ_Q_MGR_NAME_LENGTH) : std::string();
    // Leading blanks count as "blank" too.
    if (name.find_first_not_of(' ') == std::string::npos) name.clear();
    // Name checking happens only for a non-blank name, since blank selects the default.
    if (!name.empty() && !IsValidName(name)) Fail(MQRC_Q_MGR_NAME_ERROR, "invalid queue manager name");
    // The lookup is per thread and keyed by the name as given. Connecting with a blank name and
    // then with the default queue manager's own name therefore makes two separate connections.
    auto known = tls_connections.find(name);
    if (known != tls_connections.end()) {
      Registry& r = Reg();
      std::lock_guard lock(r.mu);
      auto it = r.conns.find(known->second);
      // The remembered handle may since have been disconnected, or may come from a parent process
      // across fork. Such a stale mapping is dropped and a new connection is made.
      if (it != r.conns.end() && it->second->pid == getpid()) {
        *pHconn = known->second;
        SetResult(pCompCode, pReason, MQCC_WARNING, MQRC_ALREADY_CONNECTED);
        return;
      }
      tls_connections.erase(known);
    }
    auto entry = std::make_shared<ConnEntry>();
    entry->pid = getpid();
    // Connect runs outside the registry lock. If it throws, nothing has been registered and the
    // handle counter is unchanged.
    entry->conn = LocalBackend().Connect(name);
    Registry& r = Reg();
    MQHCONN h;
    {
      std::lock_guard lock(r.mu);
      // Handles are taken from one process-wide counter, so no two threads get the same handle.
      h = r.next++;
      if (r.next <= 0) r.next = 1;
      r.conns.emplace(h, std::move(entry));
    }
    // Remembered only for this thread; another thread asking for the same name gets a connection
    // of its own.
    tls_connections[name] = h;
    *pHconn = h;
    SetResult(pCompCode, pReason, MQCC_OK, MQRC_NONE);
  });
}

VEXAMQ_EXPORT void MQDISC(PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
  Guard("MQDISC", pCompCode, pReason, [&] {
    if (!pHconn) Fail(MQRC_HCONN_ERROR);
    // The connection's lock is held throughout, so no other call on this handle runs while it
    // ends. Calls that were waiting see a null conn afterwards.
    auto entry = LockConn(*pHconn);
    {
      Registry& r = Reg();
      std::lock_guard lock(r.mu);
      r.conns.erase(*pHconn);
    }
    // Only this thread's mappings are cleared. Another thread's mapping to this handle is found
    // stale and dropped by its next MQCONN.
    for (auto it = tls_connections.begin(); it != tls_connections.end();) {
      it = it->second == *pHconn ? tls_connections.erase(it) : std::next(it);
    }
    *pHconn = MQHC_UNUSABLE_HCONN;
    // Objects are dropped without CloseQueue: by the backend's contract, ending the connection
    // releases every open it still has.
    entry->objects.clear();
    // Calls waiting for the lock find no connection from here on; it ends
    // (releasing its opens) when this call returns, even if ending its unit
    // of work fails.
    std::unique_ptr<Connection> conn = std::move(entry->conn);
    // Commit happens only when the queue manager is configured for it and work is open. In every
    // other case Backout runs, even with no unit of work.
    if (conn->CommitOnDisconnect() && conn->InUnitOfWork()) {
      try {
        conn->Commit();
      } catch (const MqError& e) {
        // Any other failure reaches Guard as MQCC_FAILED. The handle has already been made
        // unusable, and conn still ends when this scope exits.
        if (e.reason() != MQRC_BACKED_OUT) throw;
        // The connection ends all the same; the caller learns that its work
        // was backed out instead.
        SetResult(pCompCode, pReason, MQCC_WARNING, MQRC_BACKED_OUT);
        return;
      }
    } else {
      conn->Backout();
    }
    SetResult(pCompCode, pReason, MQCC_OK, MQRC_NONE);
  });
}

VEXAMQ_EXPORT void MQOPEN(MQHCONN Hconn, PMQVOID pObjDesc, MQLONG Options, PMQHOBJ pHobj, PMQLONG pCompCode,
                          PMQLONG pReason) {
  Guard("MQOPEN", pCompCode, pReason, [&] {
    auto entry = LockConn(Hconn);
    // The descriptor is checked in order: structure id and version (1 to 4), then object type,
    // before any output is touched.
    auto* od = static_cast<MQOD*>(pObjDesc);
    if (!od || !HasStrucId(od->StrucId, MQOD_STRUC_ID) || od->Version < MQOD_VERSION_1 || od->Version > MQOD_VERSION_4)
      Fail(MQRC_OD_ERROR, "bad MQOD");
    if (od->ObjectType != MQOT_Q) Fail(MQRC_OBJECT_TYPE_ERROR, "only queues can be opened");
    if (!pHobj) Fail(MQRC_HOBJ_ERROR);
    // Three conditions apply: no unknown bits, at most one input mode, and at least one of input,
    // browse, output, inquire or set.
    if ((Options & ~kOpenKnown) || CountBits(Options & kOpenInputOptions) > 1 ||
        !(Options & (kOpenInputOptions | MQOO_BROWSE | MQOO_OUTPUT | MQOO_INQUIRE | MQOO_SET)))
      Fail(MQRC_OPTIONS_ERROR, "bad open options");
    constexpr MQLONG kContext =
        MQOO_PASS_IDENTITY_CONTEXT | MQOO_PASS_ALL_CONTEXT | MQOO_SET_IDENTITY_CONTEXT | MQOO_SET_ALL_CONTEXT;
    if ((Options & kContext) && !(Options & MQOO_OUTPUT)) Fail(MQRC_OPTIONS_ERROR, "context needs MQOO_OUTPUT");
    if ((Options & MQOO_SAVE_ALL_CONTEXT) && !(Options & kOpenInputOptions))
      Fail(MQRC_OPTIONS_ERROR, "saving context needs input");
    std::string qmgr = TrimField(od->ObjectQMgrName, MQ_Q_MGR_NAME_LENGTH);
    // A blank name or the connection's own queue manager name is accepted; any other name is
    // reported as remote.
    if (!qmgr.empty() && qmgr != entry->conn->QueueManagerName())
      Fail(MQRC_UNKNOWN_REMOTE_Q_MGR, "queues of other queue managers cannot be reached");
    ObjectEntry obj;
    // If OpenQueue throws, for example because the queue is in use or unknown, no handle is
    // assigned.
    obj.queue = entry->conn->OpenQueue(TrimField(od->ObjectName, MQ_Q_NAME_LENGTH), Options);
    obj.options = Options;
    // The resolved fields exist only from version 3, and ResolvedType only from version 4, so
    // shorter descriptors are never written past their end.
    if (od->Version >= MQOD_VERSION_3) {
      SetField(od->ResolvedQName, MQ_Q_NAME_LENGTH, obj.queue.name);
      SetField(od->ResolvedQMgrName, MQ_Q_MGR_NAME_LENGTH, entry->conn->QueueManagerName());
    }
    if (od->Version >= MQOD_VERSION_4) od->ResolvedType = MQOT_Q;
    MQHOBJ h = entry->next_hobj++;
    entry->objects.emplace(h, std::move(obj));
    *pHobj = h;
    SetResult(pCompCode, pReason, MQCC_OK, MQRC_NONE);
  });
}

VEXAMQ_EXPORT void MQCLOSE(MQHCONN Hconn, PMQHOBJ pHobj, MQLONG Options, PMQLONG pCompCode, PMQLONG pReason) {
  Guard("MQCLOSE", pCompCode, pReason, [&] {
    auto entry = LockConn(Hconn);
    if (!pHobj) Fail(MQRC_HOBJ_ERROR);
    ObjectEntry& obj = FindObject(*entry, *pHobj);
    // Delete options get their own reason ahead of the generic check for any other nonzero option.
    if (Options & (MQCO_DELETE | MQCO_DELETE_PURGE))
      Fail(MQRC_OPTION_NOT_VALID_FOR_TYPE, "only dynamic queues can be deleted on close");
    if (Options != MQCO_NONE) Fail(MQRC_OPTIONS_ERROR);
    // The backend close comes first. If it throws, the handle stays registered and valid.
    entry->conn->CloseQueue(obj.queue);
    entry->objects.erase(*pHobj);
    *pHobj = MQHO_UNUSABLE_HOBJ;
    SetResult(pCompCode, pReason, MQCC_OK, MQRC_NONE);
  });
}

VEXAMQ_EXPORT void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts, MQLONG BufferLength,
                         PMQVOID pBuffer, PMQLONG pCompCode, PMQLONG pReason) {
  Guard("MQPUT", pCompCode, pReason, [&] {
    auto entry = LockConn(Hconn);
    ObjectEntry& obj = FindObject(*entry, Hobj);
    if (!(obj.options & MQOO_OUTPUT)) Fail(MQRC_NOT_OPEN_FOR_OUTPUT);
    auto* caller_md = static_cast<MQMD*>(pMsgDesc);
    CheckMd(caller_md);
    auto* pmo = static_cast<MQPMO*>(pPutMsgOpts);
    if (!pmo || !HasStrucId(pmo->StrucId, MQPMO_STRUC_ID) || pmo->Version < MQPMO_VERSION_1 ||
        pmo->Version > MQPMO_VERSION_3)
      Fail(MQRC_PMO_ERROR, "bad MQPMO");
    // The buffer checks run before the option checks; BufferLength 0 with a null buffer is a valid
    // empty message.
    if (BufferLength < 0) Fail(MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) Fail(MQRC_BUFFER_ERROR);
    CheckPutOptions(pmo->Options, obj);
    if (caller_md->Persistence < MQPER_NOT_PERSISTENT || caller_md->Persistence > MQPER_PERSISTENCE_AS_Q_DEF)
      Fail(MQRC_PERSISTENCE_ERROR);
    // Only the lower bound is checked. A priority above 9 is accepted, and the call then ends with
    // a warning.
    if (caller_md->Priority < MQPRI_PRIORITY_AS_Q_DEF) Fail(MQRC_PRIORITY_ERROR);
    // Zero and negative expiries are refused except MQEI_UNLIMITED.
    if (caller_md->Expiry <= 0 && caller_md->Expiry != MQEI_UNLIMITED) Fail(MQRC_EXPIRY_ERROR);
    if (caller_md->MsgType == MQMT_REQUEST && TrimField(caller_md->ReplyToQ, MQ_Q_NAME_LENGTH).empty())
      Fail(MQRC_MISSING_REPLY_TO_Q);
    // Compares against the limit recorded when the queue was opened.
    if (BufferLength > obj.queue.max_msg_length) Fail(MQRC_MSG_TOO_BIG_FOR_Q);

    // Work on a full version-2 descriptor; a version-1 caller gets the
    // version-2 defaults for the fields it does not have.
    MQMD md{MQMD_DEFAULT};
    // Copies only as many bytes as the caller's version has. For a version-1 caller, the version-2
    // fields keep the MQMD_DEFAULT values.
    std::memcpy(&md, caller_md, MdLength(*caller_md));
    md.Version = MQMD_VERSION_2;
    // Taken from the caller's own descriptor, before context passing and completion change md.
    const bool priority_capped = caller_md->Priority > 9;
    if (pmo->Options & (MQPMO_PASS_IDENTITY_CONTEXT | MQPMO_PASS_ALL_CONTEXT))
      PassContext(*entry, pmo->Options, pmo->Context, md);
    // PassContext has already filled md's context fields, so completion is given the matching SET
    // option while pmo->Options stays unchanged for the syncpoint test below.
    MQLONG completion_options = pmo->Options;
    if (completion_options & MQPMO_PASS_ALL_CONTEXT) completion_options |= MQPMO_SET_ALL_CONTEXT;
    if (completion_options & MQPMO_PASS_IDENTITY_CONTEXT) completion_options |= MQPMO_SET_IDENTITY_CONTEXT;
    CompleteForPut(md, completion_options, obj.queue, entry->conn->QueueManagerName());
    // Only MQPMO_SYNCPOINT puts under the unit of work; with neither syncpoint option the put is
    // outside it.
    entry->conn->Put(obj.queue, md, pBuffer, static_cast<std::size_t>(BufferLength),
                     (pmo->Options & MQPMO_SYNCPOINT) != 0);

    // Hand back what was generated; Priority and Persistence stay as given.
    std::memcpy(caller_md->MsgId, md.MsgId, sizeof md.MsgId);
    std::memcpy(caller_md->CorrelId, md.CorrelId, sizeof md.CorrelId);
    caller_md->CodedCharSetId = md.CodedCharSetId;
    std::memcpy(caller_md->ReplyToQMgr, md.ReplyToQMgr, sizeof md.ReplyToQMgr);
    // One copy covers the contiguous block from UserIdentifier through ApplOriginData, which holds
    // all the identity and origin context. It relies on MQMD's field order, and all of these
    // fields are inside the version-1 part.
    std::memcpy(caller_md->UserIdentifier, md.UserIdentifier,
                offsetof(MQMD, ApplOriginData) + sizeof md.ApplOriginData - offsetof(MQMD, UserIdentifier));
    SetField(pmo->ResolvedQName, MQ_Q_NAME_LENGTH, obj.queue.name);
    SetField(pmo->ResolvedQMgrName, MQ_Q_MGR_NAME_LENGTH, entry->conn->QueueManagerName());
    if (priority_capped)
      SetResult(pCompCode, pReason, MQCC_WARNING, MQRC_PRIORITY_EXCEEDS_MAXIMUM);
    else
      SetResult(pCompCode, pReason, MQCC_OK, MQRC_NONE);
  });
}

VEXAMQ_EXPORT void MQGET(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pGetMsgOpts, MQLONG BufferLength,
                         PMQVOID pBuffer, PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason) {
  Guard("MQGET", pCompCode, pReason, [&] {
    // Cleared first, so any failure after this point reports a data length of 0.
    if (pDataLength) *pDataLength = 0;
    auto entry = LockConn(Hconn);
    ObjectEntry& obj = FindObject(*entry, Hobj);
    auto* md = static_cast<MQMD*>(pMsgDesc);
    CheckMd(md);
    auto* gmo = static_cast<MQGMO*>(pGetMsgOpts);
    if (!gmo || !HasStrucId(gmo->StrucId, MQGMO_STRUC_ID) || gmo->Version < MQGMO_VERSION_1 ||
        gmo->Version > MQGMO_VERSION_4)
      Fail(MQRC_GMO_ERROR, "bad MQGMO");
    if (BufferLength < 0) Fail(MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) Fail(MQRC_BUFFER_ERROR);
    if (!pDataLength) Fail(MQRC_DATA_LENGTH_ERROR);
    const MQLONG o = gmo->Options;
    const bool browse = (o & (MQGMO_BROWSE_FIRST | MQGMO_BROWSE_NEXT)) != 0;
    const bool syncpoint_any = (o & (MQGMO_SYNCPOINT | MQGMO_SYNCPOINT_IF_PERSISTENT)) != 0;
    // Refused combinations: unknown or unsupported bits, both browse options, a syncpoint option
    // together with no-syncpoint, both syncpoint options, and browsing under syncpoint.
    if ((o & ~kGetKnown) || (o & kGetUnsupported) || ((o & MQGMO_BROWSE_FIRST) && (o & MQGMO_BROWSE_NEXT)) ||
        ((o & MQGMO_NO_SYNCPOINT) && syncpoint_any) || ((o & MQGMO_SYNCPOINT) && (o & MQGMO_SYNCPOINT_IF_PERSISTENT)) ||
        (browse && syncpoint_any))
      Fail(MQRC_OPTIONS_ERROR, "bad get options");
    // WaitInterval is checked only when waiting is asked for; MQWI_UNLIMITED is the smallest value
    // accepted.
    if ((o & MQGMO_WAIT) && gmo->WaitInterval < MQWI_UNLIMITED) Fail(MQRC_WAIT_INTERVAL_ERROR);
    if (browse && !(obj.options & MQOO_BROWSE)) Fail(MQRC_NOT_OPEN_FOR_BROWSE);
    if (!browse && !(obj.options & kOpenInputOptions)) Fail(MQRC_NOT_OPEN_FOR_INPUT);

    GetRequest req;
    req.mode = !browse ? GetMode::kRemove : (o & MQGMO_BROWSE_FIRST) ? GetMode::kBrowseFirst : GetMode::kBrowseNext;
    req.syncpoint = (o & MQGMO_SYNCPOINT) != 0;
    req.syncpoint_if_persistent = (o & MQGMO_SYNCPOINT_IF_PERSISTENT) != 0;
    // A version-1 MQGMO has no MatchOptions field, so both ids are matched by default.
    MQLONG match = MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID;
    if (gmo->Version >= MQGMO_VERSION_2) {
      match = gmo->MatchOptions;
      if (match & ~(MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID))
        Fail(MQRC_MATCH_OPTIONS_ERROR, "only message and correlation ids can be matched");
    }
    static const MQBYTE24 kNone = {0};
    // An id left at kNone (all zero bytes) is not matched, even when its match option is set.
    req.match_msg_id = (match & MQMO_MATCH_MSG_ID) && std::memcmp(md->MsgId, kNone, sizeof kNone) != 0;
    req.match_correl_id = (match & MQMO_MATCH_CORREL_ID) && std::memcmp(md->CorrelId, kNone, sizeof kNone) != 0;
    std::memcpy(req.msg_id, md->MsgId, sizeof req.msg_id);
    std::memcpy(req.correl_id, md->CorrelId, sizeof req.correl_id);
    req.buffer_length = static_cast<std::size_t>(BufferLength);
    req.accept_truncated = (o & MQGMO_ACCEPT_TRUNCATED_MSG) != 0;
    req.wait_ms = (o & MQGMO_WAIT) ? gmo->WaitInterval : 0;
    DeliveryRequest delivery_request;
    delivery_request.convert = (o & MQGMO_CONVERT) != 0;
    // The caller's character set and encoding are read as conversion targets before md is
    // overwritten below.
    delivery_request.ccsid = md->CodedCharSetId;
    delivery_request.encoding = md->Encoding;
    delivery_request.buffer_length = req.buffer_length;
    delivery_request.accept_truncated = req.accept_truncated;

    GetResult got;
    // false means no message came within the wait.
    if (!entry->conn->Get(obj.queue, req, obj.cursor, got)) Fail(MQRC_NO_MSG_AVAILABLE);
    const Delivery delivery = PrepareDelivery(got.md, std::move(got.body), delivery_request);

    // The caller's descriptor receives the message's, up to its own version,
    // with the character set and encoding of the data handed back.
    MQMD out = got.md;
    // The caller keeps its own structure id and version. Only MdLength of that version is copied
    // back, so a version-1 caller's structure is never overrun.
    std::memcpy(out.StrucId, md->StrucId, sizeof out.StrucId);
    out.Version = md->Version;
    out.CodedCharSetId = delivery.ccsid;
    out.Encoding = delivery.encoding;
    std::memcpy(md, &out, MdLength(*md));
    // Never more than the caller's buffer holds. The length reported through pDataLength comes
    // from delivery.data_length and may differ from the bytes copied.
    const std::size_t copied = std::min(delivery.data.size(), static_cast<std::size_t>(BufferLength));
    if (copied) std::memcpy(pBuffer, delivery.data.data(), copied);
    *pDataLength = static_cast<MQLONG>(delivery.data_length);
    SetField(gmo->ResolvedQName, MQ_Q_NAME_LENGTH, obj.queue.name);
    if (gmo->Version >= MQGMO_VERSION_2) {
      gmo->GroupStatus = MQGS_NOT_IN_GROUP;
      gmo->SegmentStatus = MQSS_NOT_A_SEGMENT;
      gmo->Segmentation = MQSEG_INHIBITED;
    }
    if (gmo->Version >= MQGMO_VERSION_3) gmo->ReturnedLength = static_cast<MQLONG>(copied);
    // Only a message that was actually removed updates the saved context; browses and gets that
    // left the message in place do not.
    if (got.removed && (obj.options & MQOO_SAVE_ALL_CONTEXT)) {
      obj.context = got.md;
      obj.has_context = true;
    }

    // Any reason that PrepareDelivery reports is returned with MQCC_WARNING.
    SetResult(pCompCode, pReason, delivery.reason == MQRC_NONE ? MQCC_OK : MQCC_WARNING, delivery.reason);
  });
}

VEXAMQ_EXPORT void MQCMIT(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason) {
  Guard("MQCMIT", pCompCode, pReason, [&] {
    auto entry = LockConn(Hconn);
    // MQRC_BACKED_OUT, if thrown here, reaches the caller through Guard with MQCC_FAILED.
    entry->conn->Commit();
    SetResult(pCompCode, pReason, MQCC_OK, MQRC_NONE);
  });
}

VEXAMQ_EXPORT void MQBACK(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason) {
  Guard("MQBACK", pCompCode, pReason, [&] {
    auto entry = LockConn(Hconn);
    // Each restored get comes back with its BackoutCount raised by one, by the backend's contract.
    entry->conn->Backout();
    SetResult(pCompCode, pReason, MQCC_OK, MQRC_NONE);
  });
}
