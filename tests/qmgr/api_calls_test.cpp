// The eight calls through the C interface: argument and option checks as
// tables of reason codes, handle checks, and what the queue manager writes
// into descriptors on put and get.
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "qm_fixture.h"

namespace vexamq::testing {
namespace {

class ApiTest : public QmTest {};

using Name48 = std::array<char, 48>;

// Fills all 48 bytes with `fill`, then copies `s` to the front without a terminator. MakeName("",
// ' ') is 48 blanks, and the default fill gives 48 zero bytes; the connect table expects both to
// mean the default queue manager.
Name48 MakeName(const char* s, char fill = '\0') {
  Name48 n;
  n.fill(fill);
  std::memcpy(n.data(), s, std::strlen(s));
  return n;
}

// When `out` is given, the handle is handed back and left connected. Otherwise any non-failed
// connect, warnings included, is disconnected at once so no connection outlives the call.
Result ConnectResult(Name48 name, MQHCONN* out = nullptr) {
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  MQLONG cc, rc;
  MQCONN(name.data(), &h, &cc, &rc);
  if (out) *out = h;
  if (cc != MQCC_FAILED && !out) MQDISC(&h, &cc, &rc);
  return {cc, rc};
}

// Each call runs in a fresh thread so "already connected" never applies.
Result ConnectInThread(const Name48& name) {
  Result r;
  // join() returns before `r` is read, so the reference capture is finished when the result is
  // returned.
  std::thread([&] { r = ConnectResult(name); }).join();
  return r;
}

// JUNK is plain text and FOREIGN is a valid SQLite file holding an unrelated table. Both sit where
// a queue manager store would be, and both give MQRC_Q_MGR_NOT_AVAILABLE, while unknown or
// malformed names give MQRC_Q_MGR_NAME_ERROR.
TEST_F(ApiTest, ConnectNamesAndStores) {
  // A file that is not SQLite at all, and an SQLite database of someone else.
  {
    // The ofstream is a temporary, so the file is written and closed at the end of this statement,
    // before any connect reads it.
    std::ofstream(QueueManagerPath("JUNK")) << "this is not a database, just some text long enough";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QueueManagerPath("FOREIGN").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  struct Case {
    const char* label;
    Name48 name;
    Result want;
  } cases[] = {
      {"by name", MakeName("QM1"), kOk},
      {"zeros mean default", MakeName(""), kOk},
      {"blanks mean default", MakeName("", ' '), kOk},
      {"unknown", MakeName("NOPE"), Failed(MQRC_Q_MGR_NAME_ERROR)},
      {"invalid characters", MakeName("../QM1"), Failed(MQRC_Q_MGR_NAME_ERROR)},
      {"damaged file", MakeName("JUNK"), Failed(MQRC_Q_MGR_NOT_AVAILABLE)},
      {"foreign database", MakeName("FOREIGN"), Failed(MQRC_Q_MGR_NOT_AVAILABLE)},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectInThread(c.name), c.want) << c.label;
}

TEST_F(ApiTest, ConnectThatFindsNoQueueManagerIsLogged) {
  // The reason code cannot tell a mistyped name from a missing default or
  // another home; the error log says which.
  EXPECT_EQ(ConnectInThread(MakeName("NOPE")), Failed(MQRC_Q_MGR_NAME_ERROR));
  std::ifstream in(std::filesystem::path(home_) / "errors.log");
  std::string line;
  // The first line of errors.log must exist after the failed connect, naming the call, its reason
  // and the quoted name asked for.
  ASSERT_TRUE(std::getline(in, line)) << "no errors.log line";
  EXPECT_NE(line.find("MQCONN reason 2058"), std::string::npos) << line;
  EXPECT_NE(line.find("'NOPE'"), std::string::npos) << line;
}

// With QM1 deleted, QM2 serves the blank name; once QM2 is deleted too, a blank name finds nothing
// and is a name error rather than not-available.
TEST_F(ApiTest, NoDefaultQueueManagerIsANameError) {
  admin::DeleteQueueManager("QM1");
  admin::CreateQueueManager("QM2", false);  // becomes the default again
  EXPECT_EQ(ConnectInThread(MakeName("")), kOk);
  admin::DeleteQueueManager("QM2");
  EXPECT_EQ(ConnectInThread(MakeName("")), Failed(MQRC_Q_MGR_NAME_ERROR));
}

// A second connect on the same thread returns a warning with the same handle value. Disconnect
// through `first` ends that one connection, so `second`, still holding the old value, fails with
// MQRC_HCONN_ERROR, and the next connect is a plain new one.
TEST_F(ApiTest, SecondConnectInThreadIsAlreadyConnectedWithTheSameHandle) {
  MQHCONN first = Connect();
  MQHCONN second = MQHC_UNUSABLE_HCONN;
  EXPECT_EQ(ConnectResult(MakeName("QM1"), &second), Warning(MQRC_ALREADY_CONNECTED));
  EXPECT_EQ(first, second);
  MQHOBJ q = Open(second, "Q1", MQOO_OUTPUT);
  EXPECT_EQ(Put(second, q, "x"), kOk);
  Disconnect(first);
  // After MQDISC the handle is dead and the next connect is a new one.
  EXPECT_EQ(first, MQHC_UNUSABLE_HCONN);
  EXPECT_EQ(Put(second, q, "x"), Failed(MQRC_HCONN_ERROR));
  EXPECT_EQ(ConnectResult(MakeName("QM1")), kOk);
}

// Made-up handle values are refused with HCONN or HOBJ errors on put, get, commit, backout,
// disconnect and close.
TEST_F(ApiTest, HandlesAreCheckedOnEveryCall) {
  MQHCONN hc = Connect();
  MQHOBJ ho = Open(hc, "Q1", MQOO_OUTPUT | MQOO_INPUT_SHARED);
  MQLONG cc, rc;
  MQHCONN bogus_conn = 12345;
  MQHOBJ bogus_obj = 777;
  std::string body;
  EXPECT_EQ(Put(bogus_conn, ho, "x"), Failed(MQRC_HCONN_ERROR));
  EXPECT_EQ(Get(bogus_conn, ho, &body), Failed(MQRC_HCONN_ERROR));
  EXPECT_EQ(Commit(bogus_conn), Failed(MQRC_HCONN_ERROR));
  EXPECT_EQ(Back(bogus_conn), Failed(MQRC_HCONN_ERROR));
  MQDISC(&bogus_conn, &cc, &rc);
  EXPECT_EQ(Result(cc, rc), Failed(MQRC_HCONN_ERROR));
  EXPECT_EQ(Put(hc, bogus_obj, "x"), Failed(MQRC_HOBJ_ERROR));
  EXPECT_EQ(Get(hc, bogus_obj, &body), Failed(MQRC_HOBJ_ERROR));
  MQCLOSE(hc, &bogus_obj, MQCO_NONE, &cc, &rc);
  EXPECT_EQ(Result(cc, rc), Failed(MQRC_HOBJ_ERROR));
  // MQCLOSE through a copy marks only the copy unusable; `ho` keeps the old value, and using it
  // afterwards fails with MQRC_HOBJ_ERROR.
  MQHOBJ closed = ho;
  MQCLOSE(hc, &closed, MQCO_NONE, &cc, &rc);
  EXPECT_EQ(Result(cc, rc), kOk);
  EXPECT_EQ(closed, MQHO_UNUSABLE_HOBJ);
  EXPECT_EQ(Put(hc, ho, "x"), Failed(MQRC_HOBJ_ERROR));
  // Null pointers are reported, never dereferenced.
  MQCONN(nullptr, nullptr, &cc, &rc);
  EXPECT_EQ(Result(cc, rc), Failed(MQRC_HCONN_ERROR));
  Disconnect(hc);
}

// Each case copies the queue name unterminated into a default MQOD, applies its edit and opens. On
// success it checks the name the descriptor holds and closes the handle so opens do not pile up
// across cases.
TEST_F(ApiTest, OpenChecksDescriptorAndOptions) {
  MQHCONN hc = Connect();
  struct Case {
    const char* label;
    const char* queue;
    MQLONG options;
    std::function<void(MQOD&)> edit;
    Result want;
  } cases[] = {
      {"output", "Q1", MQOO_OUTPUT, nullptr, kOk},
      {"program's options", "Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT, nullptr, kOk},
      {"input and browse", "Q1", MQOO_INPUT_AS_Q_DEF | MQOO_BROWSE, nullptr, kOk},
      {"own queue manager named", "Q1", MQOO_OUTPUT, [](MQOD& od) { std::memcpy(od.ObjectQMgrName, "QM1", 3); }, kOk},
      {"unknown queue", "NOQ", MQOO_OUTPUT, nullptr, Failed(MQRC_UNKNOWN_OBJECT_NAME)},
      {"blank queue name", "", MQOO_OUTPUT, nullptr, Failed(MQRC_UNKNOWN_OBJECT_NAME)},
      {"other queue manager", "Q1", MQOO_OUTPUT, [](MQOD& od) { std::memcpy(od.ObjectQMgrName, "QMX", 3); },
       Failed(MQRC_UNKNOWN_REMOTE_Q_MGR)},
      {"bad StrucId", "Q1", MQOO_OUTPUT, [](MQOD& od) { od.StrucId[0] = 'X'; }, Failed(MQRC_OD_ERROR)},
      {"version 0", "Q1", MQOO_OUTPUT, [](MQOD& od) { od.Version = 0; }, Failed(MQRC_OD_ERROR)},
      {"version 5", "Q1", MQOO_OUTPUT, [](MQOD& od) { od.Version = 5; }, Failed(MQRC_OD_ERROR)},
      {"not a queue", "Q1", MQOO_OUTPUT, [](MQOD& od) { od.ObjectType = MQOT_Q_MGR; }, Failed(MQRC_OBJECT_TYPE_ERROR)},
      {"no access option", "Q1", MQOO_FAIL_IF_QUIESCING, nullptr, Failed(MQRC_OPTIONS_ERROR)},
      {"two input options", "Q1", MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE, nullptr, Failed(MQRC_OPTIONS_ERROR)},
      {"context without output", "Q1", MQOO_INPUT_SHARED | MQOO_SET_ALL_CONTEXT, nullptr, Failed(MQRC_OPTIONS_ERROR)},
      {"unknown option bit", "Q1", MQOO_OUTPUT | 0x40000000, nullptr, Failed(MQRC_OPTIONS_ERROR)},
  };
  for (const auto& c : cases) {
    MQOD od = {MQOD_DEFAULT};
    std::memcpy(od.ObjectName, c.queue, std::strlen(c.queue));
    if (c.edit) c.edit(od);
    MQHOBJ ho = MQHO_UNUSABLE_HOBJ;
    MQLONG cc, rc;
    MQOPEN(hc, &od, c.options, &ho, &cc, &rc);
    EXPECT_EQ(Result(cc, rc), c.want) << c.label;
    if (cc == MQCC_OK) {
      EXPECT_EQ(TrimField(od.ObjectName, 48), c.queue) << c.label;
      MQCLOSE(hc, &ho, MQCO_NONE, &cc, &rc);
    }
  }
  // Version 3 descriptors learn the resolved names.
  MQOD od = {MQOD_DEFAULT};
  od.Version = MQOD_VERSION_3;
  std::memcpy(od.ObjectName, "Q2", 2);
  MQHOBJ ho;
  MQLONG cc, rc;
  MQOPEN(hc, &od, MQOO_OUTPUT, &ho, &cc, &rc);
  ASSERT_EQ(Result(cc, rc), kOk);
  EXPECT_EQ(TrimField(od.ResolvedQName, 48), "Q2");
  EXPECT_EQ(TrimField(od.ResolvedQMgrName, 48), "QM1");
  Disconnect(hc);
}

// Each case opens with its own open options, applies its edit to a default MQMD and MQPMO, and
// puts `length` bytes of 'x'. SMALL accepts 16 bytes and refuses 17.
TEST_F(ApiTest, PutChecksDescriptorOptionsAndLimits) {
  MQHCONN hc = Connect();
  struct Case {
    const char* label;
    const char* queue;
    MQLONG open_options;
    MQLONG pmo_options;
    std::function<void(MQMD&, MQPMO&)> edit;
    std::size_t length;
    Result want;
  } cases[] = {
      {"plain", "Q1", MQOO_OUTPUT, MQPMO_NONE, nullptr, 10, kOk},
      {"empty message", "Q1", MQOO_OUTPUT, MQPMO_NONE, nullptr, 0, kOk},
      {"not open for output", "Q1", MQOO_INPUT_SHARED, MQPMO_NONE, nullptr, 10, Failed(MQRC_NOT_OPEN_FOR_OUTPUT)},
      {"bad MD StrucId", "Q1", MQOO_OUTPUT, 0, [](MQMD& md, MQPMO&) { md.StrucId[1] = 'X'; }, 10,
       Failed(MQRC_MD_ERROR)},
      {"MD version 3", "Q1", MQOO_OUTPUT, 0, [](MQMD& md, MQPMO&) { md.Version = 3; }, 10, Failed(MQRC_MD_ERROR)},
      {"bad PMO StrucId", "Q1", MQOO_OUTPUT, 0, [](MQMD&, MQPMO& p) { p.StrucId[0] = 'X'; }, 10,
       Failed(MQRC_PMO_ERROR)},
      {"PMO version 4", "Q1", MQOO_OUTPUT, 0, [](MQMD&, MQPMO& p) { p.Version = 4; }, 10, Failed(MQRC_PMO_ERROR)},
      {"syncpoint and not", "Q1", MQOO_OUTPUT, MQPMO_SYNCPOINT | MQPMO_NO_SYNCPOINT, nullptr, 10,
       Failed(MQRC_OPTIONS_ERROR)},
      {"two context options", "Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT, MQPMO_SET_ALL_CONTEXT | MQPMO_NO_CONTEXT,
       nullptr, 10, Failed(MQRC_OPTIONS_ERROR)},
      {"set all without open option", "Q1", MQOO_OUTPUT | MQOO_SET_IDENTITY_CONTEXT, MQPMO_SET_ALL_CONTEXT, nullptr, 10,
       Failed(MQRC_OPTIONS_ERROR)},
      {"set identity without open option", "Q1", MQOO_OUTPUT, MQPMO_SET_IDENTITY_CONTEXT, nullptr, 10,
       Failed(MQRC_OPTIONS_ERROR)},
      {"set identity under set all", "Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT, MQPMO_SET_IDENTITY_CONTEXT, nullptr, 10,
       kOk},
      {"pass context with no context handle", "Q1", MQOO_OUTPUT | MQOO_PASS_ALL_CONTEXT, MQPMO_PASS_ALL_CONTEXT,
       nullptr, 10, Failed(MQRC_CONTEXT_HANDLE_ERROR)},
      {"unknown option bit", "Q1", MQOO_OUTPUT, 0x40000000, nullptr, 10, Failed(MQRC_OPTIONS_ERROR)},
      {"bad persistence", "Q1", MQOO_OUTPUT, 0, [](MQMD& md, MQPMO&) { md.Persistence = 3; }, 10,
       Failed(MQRC_PERSISTENCE_ERROR)},
      {"bad priority", "Q1", MQOO_OUTPUT, 0, [](MQMD& md, MQPMO&) { md.Priority = -2; }, 10,
       Failed(MQRC_PRIORITY_ERROR)},
      {"priority above 9", "Q1", MQOO_OUTPUT, 0, [](MQMD& md, MQPMO&) { md.Priority = 12; }, 10,
       Warning(MQRC_PRIORITY_EXCEEDS_MAXIMUM)},
      {"bad expiry", "Q1", MQOO_OUTPUT, 0, [](MQMD& md, MQPMO&) { md.Expiry = 0; }, 10, Failed(MQRC_EXPIRY_ERROR)},
      {"request without reply queue", "Q1", MQOO_OUTPUT, 0, [](MQMD& md, MQPMO&) { md.MsgType = MQMT_REQUEST; }, 10,
       Failed(MQRC_MISSING_REPLY_TO_Q)},
      {"at the queue's maximum length", "SMALL", MQOO_OUTPUT, 0, nullptr, 16, kOk},
      {"over the queue's maximum length", "SMALL", MQOO_OUTPUT, 0, nullptr, 17, Failed(MQRC_MSG_TOO_BIG_FOR_Q)},
  };
  for (const auto& c : cases) {
    // The queue is emptied first, so after the put the depth is 1 exactly when the call did not
    // fail; a warning such as priority above 9 still puts the message.
    admin::ClearQueue("QM1", c.queue);
    MQHOBJ ho = Open(hc, c.queue, c.open_options);
    MQMD md = {MQMD_DEFAULT};
    MQPMO pmo = {MQPMO_DEFAULT};
    pmo.Options = c.pmo_options;
    if (c.edit) c.edit(md, pmo);
    std::string body(c.length, 'x');
    MQLONG cc, rc;
    MQPUT(hc, ho, &md, &pmo, static_cast<MQLONG>(body.size()), body.data(), &cc, &rc);
    EXPECT_EQ(Result(cc, rc), c.want) << c.label;
    EXPECT_EQ(Depth(c.queue), cc == MQCC_FAILED ? 0 : 1) << c.label;
    MQCLOSE(hc, &ho, MQCO_NONE, &cc, &rc);
  }
  // A negative length and a missing buffer are rejected.
  MQHOBJ ho = Open(hc, "Q1", MQOO_OUTPUT);
  MQMD md = {MQMD_DEFAULT};
  MQPMO pmo = {MQPMO_DEFAULT};
  MQLONG cc, rc;
  // With both a negative length and a null buffer, the length error is the one reported; with a
  // length of 5 and a null buffer, the buffer error is reported.
  MQPUT(hc, ho, &md, &pmo, -1, nullptr, &cc, &rc);
  EXPECT_EQ(Result(cc, rc), Failed(MQRC_BUFFER_LENGTH_ERROR));
  MQPUT(hc, ho, &md, &pmo, 5, nullptr, &cc, &rc);
  EXPECT_EQ(Result(cc, rc), Failed(MQRC_BUFFER_ERROR));
  Disconnect(hc);
}

// SMALL fills with one committed put plus one uncommitted syncpoint put, so uncommitted puts count
// toward the limit. The third put fails both before and after the commit, and the depth ends at 2.
TEST_F(ApiTest, QueueFullCountsUncommittedPuts) {
  MQHCONN hc = Connect();
  MQHOBJ ho = Open(hc, "SMALL", MQOO_OUTPUT);
  EXPECT_EQ(Put(hc, ho, "1"), kOk);
  EXPECT_EQ(Put(hc, ho, "2", MQPMO_SYNCPOINT), kOk);
  EXPECT_EQ(Put(hc, ho, "3", MQPMO_SYNCPOINT), Failed(MQRC_Q_FULL));
  EXPECT_EQ(Commit(hc), kOk);
  EXPECT_EQ(Put(hc, ho, "3"), Failed(MQRC_Q_FULL));
  EXPECT_EQ(Depth("SMALL"), 2);
  Disconnect(hc);
}

TEST_F(ApiTest, GetChecksOptionsAgainstOpenAndStructures) {
  MQHCONN hc = Connect();
  struct Case {
    const char* label;
    MQLONG open_options;
    MQLONG gmo_options;
    std::function<void(MQMD&, MQGMO&)> edit;
    Result want;
  } cases[] = {
      {"get", MQOO_INPUT_SHARED, MQGMO_NO_WAIT, nullptr, kOk},
      {"browse", MQOO_BROWSE, MQGMO_BROWSE_FIRST, nullptr, kOk},
      {"get without input", MQOO_OUTPUT | MQOO_BROWSE, MQGMO_NO_WAIT, nullptr, Failed(MQRC_NOT_OPEN_FOR_INPUT)},
      {"browse without browse", MQOO_INPUT_SHARED, MQGMO_BROWSE_FIRST, nullptr, Failed(MQRC_NOT_OPEN_FOR_BROWSE)},
      {"browse first and next", MQOO_BROWSE, MQGMO_BROWSE_FIRST | MQGMO_BROWSE_NEXT, nullptr,
       Failed(MQRC_OPTIONS_ERROR)},
      {"browse under syncpoint", MQOO_BROWSE, MQGMO_BROWSE_FIRST | MQGMO_SYNCPOINT, nullptr,
       Failed(MQRC_OPTIONS_ERROR)},
      {"syncpoint and not", MQOO_INPUT_SHARED, MQGMO_SYNCPOINT | MQGMO_NO_SYNCPOINT, nullptr,
       Failed(MQRC_OPTIONS_ERROR)},
      {"lock is not offered", MQOO_BROWSE, MQGMO_BROWSE_FIRST | MQGMO_LOCK, nullptr, Failed(MQRC_OPTIONS_ERROR)},
      {"bad wait interval", MQOO_INPUT_SHARED, MQGMO_WAIT, [](MQMD&, MQGMO& g) { g.WaitInterval = -2; },
       Failed(MQRC_WAIT_INTERVAL_ERROR)},
      {"bad GMO StrucId", MQOO_INPUT_SHARED, 0, [](MQMD&, MQGMO& g) { g.StrucId[0] = 'X'; }, Failed(MQRC_GMO_ERROR)},
      {"GMO version 5", MQOO_INPUT_SHARED, 0, [](MQMD&, MQGMO& g) { g.Version = 5; }, Failed(MQRC_GMO_ERROR)},
      {"bad MD version", MQOO_INPUT_SHARED, 0, [](MQMD& md, MQGMO&) { md.Version = 0; }, Failed(MQRC_MD_ERROR)},
      {"group matching not offered", MQOO_INPUT_SHARED, 0,
       [](MQMD&, MQGMO& g) {
         g.Version = MQGMO_VERSION_2;
         g.MatchOptions = MQMO_MATCH_GROUP_ID;
       },
       Failed(MQRC_MATCH_OPTIONS_ERROR)},
  };
  // One output handle serves every case. Each case refills Q1 with a single "hello" and opens its
  // own handle with the case's options.
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  for (const auto& c : cases) {
    admin::ClearQueue("QM1", "Q1");
    ASSERT_EQ(Put(hc, out, "hello"), kOk);
    MQHOBJ ho = Open(hc, "Q1", c.open_options);
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Options = c.gmo_options;
    if (c.edit) c.edit(md, gmo);
    char buf[64];
    MQLONG len = -1, cc, rc;
    // On success the 64-byte buffer holds the whole message, and `len` gives how much of it to
    // compare.
    MQGET(hc, ho, &md, &gmo, sizeof buf, buf, &len, &cc, &rc);
    EXPECT_EQ(Result(cc, rc), c.want) << c.label;
    if (cc == MQCC_OK) {
      EXPECT_EQ(std::string(buf, len), "hello") << c.label;
    }
    // Only the case's own handle is closed; `out` stays open for the next case.
    MQCLOSE(hc, &ho, MQCO_NONE, &cc, &rc);
  }
  admin::ClearQueue("QM1", "Q1");
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  std::string body;
  EXPECT_EQ(Get(hc, in, &body), Failed(MQRC_NO_MSG_AVAILABLE));
  // A wait that finds nothing ends with 2033 too (not a timing assertion).
  EXPECT_EQ(Get(hc, in, &body, MQGMO_WAIT, nullptr, 50), Failed(MQRC_NO_MSG_AVAILABLE));
  Disconnect(hc);
}

TEST_F(ApiTest, PutCompletesTheDescriptorWithIdsDefaultsAndContext) {
  MQHCONN hc = Connect();
  // MQOO_SET_ALL_CONTEXT is on the handle, but the put uses MQPMO_NONE, so the queue manager fills
  // in the context fields.
  MQHOBJ out = Open(hc, "Q2", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT);  // the program's open options
  MQHOBJ in = Open(hc, "Q2", MQOO_INPUT_SHARED);
  MQMD put1 = {MQMD_DEFAULT}, put2 = {MQMD_DEFAULT};
  ASSERT_EQ(Put(hc, out, "one", MQPMO_NONE, &put1), kOk);
  ASSERT_EQ(Put(hc, out, "two", MQPMO_NONE, &put2), kOk);
  static const MQBYTE24 kZero = {0};
  // Each put gets a non-zero MsgId of its own, written back into the caller's descriptor.
  EXPECT_NE(std::memcmp(put1.MsgId, kZero, 24), 0);
  EXPECT_NE(std::memcmp(put1.MsgId, put2.MsgId, 24), 0);
  EXPECT_EQ(put1.CodedCharSetId, 1208);
  // Priority and Persistence stay as the caller gave them.
  EXPECT_EQ(put1.Priority, MQPRI_PRIORITY_AS_Q_DEF);
  EXPECT_EQ(put1.Persistence, MQPER_PERSISTENCE_AS_Q_DEF);
  EXPECT_EQ(put1.PutApplType, MQAT_UNIX);
  EXPECT_FALSE(TrimField(put1.UserIdentifier, 12).empty());
  EXPECT_EQ(TrimField(put1.PutApplName, 28), std::string(program_invocation_short_name).substr(0, 28));
  std::string date(put1.PutDate, 8), time(put1.PutTime, 8);
  EXPECT_EQ(date.find_first_not_of("0123456789"), std::string::npos) << date;
  EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << time;
  char today[9];
  std::time_t now = std::time(nullptr);
  // The expected date is taken in UTC, and PutDate must match it as eight digits.
  std::strftime(today, sizeof today, "%Y%m%d", std::gmtime(&now));
  EXPECT_EQ(date, today);

  MQMD got = {MQMD_DEFAULT};
  std::string body;
  // The descriptor returned by get carries Q2's resolved defaults, priority 4 and persistent,
  // while the put descriptor kept the AS_Q_DEF values the caller gave.
  ASSERT_EQ(Get(hc, in, &body, MQGMO_NO_WAIT, &got), kOk);
  EXPECT_EQ(body, "one");
  EXPECT_EQ(std::memcmp(got.MsgId, put1.MsgId, 24), 0);
  EXPECT_EQ(got.Priority, 4);  // Q2's defaults
  EXPECT_EQ(got.Persistence, MQPER_PERSISTENT);
  EXPECT_EQ(std::memcmp(got.UserIdentifier, put1.UserIdentifier, 12), 0);
  EXPECT_EQ(std::memcmp(got.PutTime, put1.PutTime, 8), 0);
  Disconnect(hc);
}

// Every put starts from the same caller-filled context. Default context keeps only the MsgId.
// NEW_MSG_ID replaces it, and NEW_CORREL_ID gives a non-zero CorrelId. SET_IDENTITY keeps
// UserIdentifier and ApplIdentityData, SET_ALL also keeps PutApplType and PutDate, and NO_CONTEXT
// blanks them.
TEST_F(ApiTest, PutOptionsChooseIdsAndContext) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  auto md_with_context = [] {
    MQMD md = {MQMD_DEFAULT};
    std::memcpy(md.MsgId, "CALLER-MSGID", 12);
    std::memcpy(md.UserIdentifier, "someone     ", 12);
    std::memcpy(md.ApplIdentityData, "identity", 8);
    md.PutApplType = 99;
    std::memcpy(md.PutApplName, "caller app", 10);
    std::memcpy(md.PutDate, "19991231", 8);
    std::memcpy(md.PutTime, "23595999", 8);
    return md;
  };
  struct Case {
    const char* label;
    MQLONG options;
    bool keeps_msg_id, new_correl_id, keeps_identity, keeps_origin, no_context;
  } cases[] = {
      {"default context", MQPMO_NONE, true, false, false, false, false},
      {"new ids", MQPMO_NEW_MSG_ID | MQPMO_NEW_CORREL_ID, false, true, false, false, false},
      {"set identity", MQPMO_SET_IDENTITY_CONTEXT, true, false, true, false, false},
      {"set all", MQPMO_SET_ALL_CONTEXT, true, false, true, true, false},
      {"no context", MQPMO_NO_CONTEXT, true, false, false, false, true},
  };
  for (const auto& c : cases) {
    MQMD md = md_with_context();
    ASSERT_EQ(Put(hc, out, "x", c.options, &md), kOk) << c.label;
    MQMD got = {MQMD_DEFAULT};
    std::string body;
    ASSERT_EQ(Get(hc, in, &body, MQGMO_NO_WAIT, &got), kOk) << c.label;
    EXPECT_EQ(std::memcmp(got.MsgId, "CALLER-MSGID", 12) == 0, c.keeps_msg_id) << c.label;
    // Whatever the options, the MsgId stored with the message is written back into the caller's
    // `md`.
    EXPECT_EQ(std::memcmp(got.MsgId, md.MsgId, 24), 0) << c.label << ": caller learns the id";
    static const MQBYTE24 kZero = {0};
    EXPECT_EQ(std::memcmp(got.CorrelId, kZero, 24) != 0, c.new_correl_id) << c.label;
    EXPECT_EQ(TrimField(got.UserIdentifier, 12) == "someone", c.keeps_identity) << c.label;
    EXPECT_EQ(TrimField(got.ApplIdentityData, 32) == "identity", c.keeps_identity) << c.label;
    EXPECT_EQ(got.PutApplType == 99, c.keeps_origin) << c.label;
    EXPECT_EQ(std::string(got.PutDate, 8) == "19991231", c.keeps_origin) << c.label;
    if (c.no_context) {
      EXPECT_EQ(got.PutApplType, MQAT_NO_CONTEXT);
      EXPECT_EQ(TrimField(got.UserIdentifier, 12), "");
      EXPECT_EQ(TrimField(got.PutDate, 8), "");
    } else if (!c.keeps_origin) {
      EXPECT_EQ(got.PutApplType, MQAT_UNIX) << c.label;
    }
  }
  Disconnect(hc);
}

// The get on `in`, opened with MQOO_SAVE_ALL_CONTEXT, saves the message's context. The forward put
// names `in` as pmo.Context with PASS_IDENTITY, so "origin" is copied into the new message and
// written back into fwd_md.
TEST_F(ApiTest, PassContextCopiesTheSavedDescriptor) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT);
  MQMD md = {MQMD_DEFAULT};
  std::memcpy(md.ApplIdentityData, "origin", 6);
  ASSERT_EQ(Put(hc, out, "request", MQPMO_SET_IDENTITY_CONTEXT, &md), kOk);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED | MQOO_SAVE_ALL_CONTEXT);
  MQHOBJ fwd = Open(hc, "Q2", MQOO_OUTPUT | MQOO_PASS_IDENTITY_CONTEXT);
  std::string body;
  ASSERT_EQ(Get(hc, in, &body), kOk);
  MQMD fwd_md = {MQMD_DEFAULT};
  MQPMO pmo = {MQPMO_DEFAULT};
  pmo.Options = MQPMO_PASS_IDENTITY_CONTEXT;
  pmo.Context = in;
  MQLONG cc, rc;
  MQPUT(hc, fwd, &fwd_md, &pmo, 4, const_cast<char*>("next"), &cc, &rc);
  ASSERT_EQ(Result(cc, rc), kOk);
  EXPECT_EQ(TrimField(fwd_md.ApplIdentityData, 32), "origin");
  Disconnect(hc);
}

// A version-1 descriptor has 324 bytes; nothing past them may be written.
TEST_F(ApiTest, Version1DescriptorIsNeverWrittenPastItsEnd) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  // Both spaces are full MQMD size and filled with 0xAB, but only the first MQMD_LENGTH_1 bytes
  // hold a version-1 descriptor. Every byte after that must still be 0xAB after put and get.
  alignas(MQMD) unsigned char put_space[sizeof(MQMD)], get_space[sizeof(MQMD)];
  std::memset(put_space, 0xAB, sizeof put_space);
  std::memset(get_space, 0xAB, sizeof get_space);
  MQMD v1 = {MQMD_DEFAULT};
  std::memcpy(put_space, &v1, MQMD_LENGTH_1);
  std::memcpy(get_space, &v1, MQMD_LENGTH_1);
  MQPMO pmo = {MQPMO_DEFAULT};
  MQLONG cc, rc, len;
  MQPUT(hc, out, put_space, &pmo, 3, const_cast<char*>("abc"), &cc, &rc);
  ASSERT_EQ(Result(cc, rc), kOk);
  MQGMO gmo = {MQGMO_DEFAULT};
  char buf[8];
  MQGET(hc, in, get_space, &gmo, sizeof buf, buf, &len, &cc, &rc);
  ASSERT_EQ(Result(cc, rc), kOk);
  for (std::size_t i = MQMD_LENGTH_1; i < sizeof(MQMD); ++i) {
    ASSERT_EQ(put_space[i], 0xAB) << "put wrote byte " << i;
    ASSERT_EQ(get_space[i], 0xAB) << "get wrote byte " << i;
  }
  MQMD got;
  std::memcpy(&got, get_space, sizeof got);
  EXPECT_EQ(got.Version, MQMD_VERSION_1);
  // The get's descriptor holds the MsgId that the put wrote into put_space.
  EXPECT_EQ(std::memcmp(got.MsgId, reinterpret_cast<MQMD*>(put_space)->MsgId, 24), 0);
  Disconnect(hc);
}

// A 10-byte message read into 4 bytes: without ACCEPT_TRUNCATED the get warns, reports length 10
// and leaves the message (depth 1). With it, the get warns differently, hands back "0123" and
// removes the message.
TEST_F(ApiTest, TruncationKeepsOrRemovesTheMessage) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  ASSERT_EQ(Put(hc, out, "0123456789"), kOk);
  auto get_small = [&](MQLONG options, std::string* data, MQLONG* len) {
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Options = options;
    char buf[4];
    MQLONG cc, rc;
    MQGET(hc, in, &md, &gmo, sizeof buf, buf, len, &cc, &rc);
    // All 4 bytes are copied whatever `len` says; `data` is compared only after the accepted get,
    // where they hold the message's start.
    data->assign(buf, sizeof buf);
    return Result(cc, rc);
  };
  std::string data;
  MQLONG len = 0;
  EXPECT_EQ(get_small(MQGMO_NO_WAIT, &data, &len), Warning(MQRC_TRUNCATED_MSG_FAILED));
  EXPECT_EQ(len, 10);
  EXPECT_EQ(Depth("Q1"), 1);
  EXPECT_EQ(get_small(MQGMO_ACCEPT_TRUNCATED_MSG, &data, &len), Warning(MQRC_TRUNCATED_MSG_ACCEPTED));
  EXPECT_EQ(len, 10);
  EXPECT_EQ(data, "0123");
  EXPECT_EQ(Depth("Q1"), 0);
  Disconnect(hc);
}

// Each case puts with a format, CCSID and encoding, then asks for others through `got`. For
// example, Latin-1 "caf\xe9" asked for with MQCCSI_Q_MGR comes back as 5 UTF-8 bytes labelled
// 1208. When conversion is refused, the original bytes and CCSID come back with a warning.
TEST_F(ApiTest, ConvertHandsBackTheAskedForCharacterSet) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  struct Case {
    const char* label;
    const char* format;
    MQLONG put_ccsid, put_encoding;
    std::string body;
    MQLONG get_ccsid, get_encoding, options;
    Result want;
    std::string want_body;
    MQLONG want_ccsid, want_encoding;
  } cases[] = {
      {"same character set", MQFMT_STRING, 1208, MQENC_NATIVE, "caf\xc3\xa9", 0, MQENC_NATIVE, MQGMO_CONVERT, kOk,
       "caf\xc3\xa9", 1208, MQENC_NATIVE},
      {"to the queue manager's", MQFMT_STRING, 819, MQENC_NATIVE, "caf\xe9", MQCCSI_Q_MGR, MQENC_NATIVE, MQGMO_CONVERT,
       kOk, "caf\xc3\xa9", 1208, MQENC_NATIVE},
      {"to EBCDIC", MQFMT_STRING, 1208, MQENC_NATIVE, "ABC", 37, 0x111, MQGMO_CONVERT, kOk, "\xc1\xc2\xc3", 37, 0x111},
      {"other encoding", MQFMT_STRING, 1208, 0x111, "abc", 1208, MQENC_NATIVE, MQGMO_CONVERT, kOk, "abc", 1208,
       MQENC_NATIVE},
      {"not a string format", MQFMT_NONE, 819, MQENC_NATIVE, "caf\xe9", 1208, MQENC_NATIVE, MQGMO_CONVERT,
       Warning(MQRC_FORMAT_ERROR), "caf\xe9", 819, MQENC_NATIVE},
      {"unknown character set", MQFMT_STRING, 9999, MQENC_NATIVE, "abc", 1208, MQENC_NATIVE, MQGMO_CONVERT,
       Warning(MQRC_SOURCE_CCSID_ERROR), "abc", 9999, MQENC_NATIVE},
      {"no equal character", MQFMT_STRING, 1208, MQENC_NATIVE, "\xe2\x82\xac", 819, MQENC_NATIVE, MQGMO_CONVERT,
       Warning(MQRC_NOT_CONVERTED), "\xe2\x82\xac", 1208, MQENC_NATIVE},
      {"no conversion asked", MQFMT_STRING, 819, MQENC_NATIVE, "caf\xe9", 1208, MQENC_NATIVE, MQGMO_NONE, kOk,
       "caf\xe9", 819, MQENC_NATIVE},
  };
  for (const auto& c : cases) {
    MQMD md = {MQMD_DEFAULT};
    std::memcpy(md.Format, c.format, 8);
    md.CodedCharSetId = c.put_ccsid;
    md.Encoding = c.put_encoding;
    ASSERT_EQ(Put(hc, out, c.body, MQPMO_NONE, &md), kOk);
    MQMD got = {MQMD_DEFAULT};
    got.CodedCharSetId = c.get_ccsid;
    got.Encoding = c.get_encoding;
    std::string body;
    EXPECT_EQ(Get(hc, in, &body, c.options, &got), c.want) << c.label;
    EXPECT_EQ(body, c.want_body) << c.label;
    EXPECT_EQ(got.CodedCharSetId, c.want_ccsid) << c.label;
    EXPECT_EQ(got.Encoding, c.want_encoding) << c.label;
    EXPECT_EQ(Depth("Q1"), 0) << c.label << ": a warning still takes the message";
  }
  Disconnect(hc);
}

// The Latin-1 "caf\xe9" is 4 bytes as stored and 5 once converted to UTF-8, so buffers of 4 and 3
// bytes fall on either side of each size.
TEST_F(ApiTest, ConvertedMessageThatOutgrowsTheBuffer) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  auto put_latin1 = [&] {
    MQMD md = {MQMD_DEFAULT};
    std::memcpy(md.Format, MQFMT_STRING, 8);
    md.CodedCharSetId = 819;
    ASSERT_EQ(Put(hc, out, "caf\xe9", MQPMO_NONE, &md), kOk);
  };
  // Gets with a buffer of `room` bytes, asking for UTF-8.
  auto get = [&](MQLONG room, std::string* data, MQLONG* length, MQLONG* ccsid) {
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Options = MQGMO_CONVERT;
    char buf[16] = {0};
    MQLONG cc, rc;
    MQGET(hc, in, &md, &gmo, room, buf, length, &cc, &rc);
    // `*length` reports the whole message even when the buffer is smaller, so at most `room` bytes
    // are copied.
    data->assign(buf, static_cast<std::size_t>(std::min(room, *length)));
    *ccsid = md.CodedCharSetId;
    return Result(cc, rc);
  };
  std::string data;
  MQLONG length = 0, ccsid = 0;

  // The unconverted 4 bytes fit, the converted 5 do not: taken, unconverted.
  put_latin1();
  EXPECT_EQ(get(4, &data, &length, &ccsid), Warning(MQRC_CONVERTED_MSG_TOO_BIG));
  EXPECT_EQ(data, "caf\xe9");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(ccsid, 819);
  EXPECT_EQ(Depth("Q1"), 0);

  // Neither fits: the message stays, and DataLength is enough to take it.
  put_latin1();
  EXPECT_EQ(get(3, &data, &length, &ccsid), Warning(MQRC_TRUNCATED_MSG_FAILED));
  EXPECT_EQ(length, 5);
  EXPECT_EQ(Depth("Q1"), 1);
  // Passing back the reported length, 5, gives room for the converted form, so the conversion
  // succeeds.
  EXPECT_EQ(get(length, &data, &length, &ccsid), kOk);
  EXPECT_EQ(data, "caf\xc3\xa9");
  EXPECT_EQ(ccsid, 1208);
  EXPECT_EQ(Depth("Q1"), 0);
  Disconnect(hc);
}

// The body is an MQDLH followed by three bytes in the CCSID named inside the header. A converting
// get with 819 and encoding 0x111 rewrites the header's integers and its own CCSID field, then
// converts the trailing string.
TEST_F(ApiTest, ConvertWalksADeadLetterHeaderToItsString) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  MQDLH dlh = {MQDLH_DEFAULT};
  dlh.Reason = MQRC_Q_FULL;
  std::memcpy(dlh.DestQName, "Q9", 2);
  dlh.Encoding = MQENC_NATIVE;
  dlh.CodedCharSetId = 850;
  std::memcpy(dlh.Format, MQFMT_STRING, 8);
  MQMD md = {MQMD_DEFAULT};
  std::memcpy(md.Format, MQFMT_DEAD_LETTER_HEADER, 8);
  ASSERT_EQ(Put(hc, out, std::string(reinterpret_cast<char*>(&dlh), sizeof dlh) + "\x82t\x82", MQPMO_NONE, &md), kOk);

  MQMD got = {MQMD_DEFAULT};
  got.CodedCharSetId = 819;
  got.Encoding = 0x111;
  std::string body;
  ASSERT_EQ(Get(hc, in, &body, MQGMO_CONVERT, &got), kOk);
  EXPECT_EQ(got.CodedCharSetId, 819);
  EXPECT_EQ(got.Encoding, 0x111);
  ASSERT_EQ(body.size(), sizeof dlh + 3);
  EXPECT_EQ(body.substr(0, 4), "DLH ");
  EXPECT_EQ(body.substr(offsetof(MQDLH, Reason), 4), std::string("\0\0\x08\x05", 4));          // 2053, big-endian
  EXPECT_EQ(body.substr(offsetof(MQDLH, CodedCharSetId), 4), std::string("\0\0\x03\x33", 4));  // 819
  EXPECT_EQ(body.substr(sizeof dlh), "\xe9t\xe9");
  Disconnect(hc);
}

// Three messages with CorrelIds starting 'A', 'B', 'A'. Every get browses first, so the queue
// never changes between calls. A version 1 GMO finds the 'B' message, a version 2 GMO with no
// match options takes the first message, and CorrelId matching finds 'B' but not 'C'.
TEST_F(ApiTest, MatchingFollowsTheGetOptionsVersion) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED | MQOO_BROWSE);
  for (const char* correl : {"A", "B", "A"}) {
    MQMD md = {MQMD_DEFAULT};
    // Only the first CorrelId byte differs; the remaining bytes come from MQMD_DEFAULT in both the
    // put and the get descriptors.
    md.CorrelId[0] = static_cast<MQBYTE>(correl[0]);
    ASSERT_EQ(Put(hc, out, std::string("body-") + correl, MQPMO_NEW_MSG_ID, &md), kOk);
  }
  auto get_with = [&](MQLONG gmo_version, MQLONG match, char correl, std::string* body) {
    MQMD md = {MQMD_DEFAULT};
    md.CorrelId[0] = static_cast<MQBYTE>(correl);
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Version = gmo_version;
    gmo.MatchOptions = match;
    gmo.Options = MQGMO_BROWSE_FIRST;
    char buf[32];
    MQLONG len = 0, cc, rc;
    MQGET(hc, in, &md, &gmo, sizeof buf, buf, &len, &cc, &rc);
    // On failure `len` is not used, and `body` becomes empty.
    body->assign(buf, cc == MQCC_FAILED ? 0 : len);
    return Result(cc, rc);
  };
  std::string body;
  EXPECT_EQ(get_with(MQGMO_VERSION_1, MQMO_NONE, 'B', &body), kOk);  // version 1 always matches
  EXPECT_EQ(body, "body-B");
  EXPECT_EQ(get_with(MQGMO_VERSION_2, MQMO_NONE, 'B', &body), kOk);  // nothing matched: first
  EXPECT_EQ(body, "body-A");
  EXPECT_EQ(get_with(MQGMO_VERSION_2, MQMO_MATCH_CORREL_ID, 'B', &body), kOk);
  EXPECT_EQ(body, "body-B");
  EXPECT_EQ(get_with(MQGMO_VERSION_2, MQMO_MATCH_CORREL_ID, 'C', &body), Failed(MQRC_NO_MSG_AVAILABLE));
  Disconnect(hc);
}

// Commit and backout with no work succeed. At disconnect, the syncpoint get is undone, so "kept"
// comes back with BackoutCount 1, and the syncpoint put of "dropped" is discarded.
TEST_F(ApiTest, UnitOfWorkCallsWithoutWorkAndDisconnectBacksOut) {
  MQHCONN hc = Connect();
  EXPECT_EQ(Commit(hc), kOk);
  EXPECT_EQ(Back(hc), kOk);
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  ASSERT_EQ(Put(hc, out, "kept"), kOk);
  std::string body;
  ASSERT_EQ(Get(hc, in, &body, MQGMO_SYNCPOINT), kOk);
  ASSERT_EQ(Put(hc, out, "dropped", MQPMO_SYNCPOINT), kOk);
  Disconnect(hc);
  hc = Connect();
  in = Open(hc, "Q1", MQOO_INPUT_SHARED);
  MQMD md = {MQMD_DEFAULT};
  ASSERT_EQ(Get(hc, in, &body, MQGMO_NO_WAIT, &md), kOk);
  EXPECT_EQ(body, "kept");
  EXPECT_EQ(md.BackoutCount, 1);
  EXPECT_EQ(Get(hc, in, &body), Failed(MQRC_NO_MSG_AVAILABLE));
  Disconnect(hc);
}

// A queue manager created to commit at MQDISC commits a unit of work left
// open there: its puts stay, its gets are final.
TEST_F(ApiTest, DisconnectCommitsWhereTheQueueManagerSaysSo) {
  admin::CreateQueueManager("QMC", false, admin::kDefaultMaxUncommitted, true);
  QueueInfo q;
  q.name = "Q";
  admin::DefineQueue("QMC", q);
  MQHCONN hc = Connect("QMC");
  MQHOBJ out = Open(hc, "Q", MQOO_OUTPUT);
  MQHOBJ in = Open(hc, "Q", MQOO_INPUT_SHARED);
  ASSERT_EQ(Put(hc, out, "got"), kOk);
  std::string body;
  ASSERT_EQ(Get(hc, in, &body, MQGMO_SYNCPOINT), kOk);
  ASSERT_EQ(Put(hc, out, "put", MQPMO_SYNCPOINT), kOk);
  // This queue manager commits at disconnect: the get of "got" is final and "put" stays, so
  // exactly one message remains.
  Disconnect(hc);
  hc = Connect("QMC");
  in = Open(hc, "Q", MQOO_INPUT_SHARED);
  MQMD md = {MQMD_DEFAULT};
  ASSERT_EQ(Get(hc, in, &body, MQGMO_NO_WAIT, &md), kOk);
  EXPECT_EQ(body, "put");
  EXPECT_EQ(Get(hc, in, &body), Failed(MQRC_NO_MSG_AVAILABLE));
  Disconnect(hc);
}

// MQOO_INPUT_EXCLUSIVE: other input opens fail with 2042 until MQCLOSE.
TEST_F(ApiTest, ExclusiveInputOpenHoldsOffOtherInputOpensUntilClosed) {
  MQHCONN hc = Connect();
  // Returns the open's result. Without `out` the handle stays open until disconnect, which is why
  // the later exclusive open still fails until MQDISC.
  auto open = [&](MQLONG options, MQHOBJ* out = nullptr) {
    MQOD od = {MQOD_DEFAULT};
    std::memcpy(od.ObjectName, "Q1", 2);
    MQHOBJ ho = MQHO_UNUSABLE_HOBJ;
    Result r;
    MQOPEN(hc, &od, options, &ho, &r.cc, &r.rc);
    if (out) *out = ho;
    return r;
  };
  MQHOBJ exclusive = MQHO_UNUSABLE_HOBJ;
  ASSERT_EQ(open(MQOO_INPUT_EXCLUSIVE | MQOO_BROWSE, &exclusive), kOk);
  EXPECT_EQ(open(MQOO_INPUT_SHARED), Failed(MQRC_OBJECT_IN_USE));
  EXPECT_EQ(open(MQOO_INPUT_AS_Q_DEF), Failed(MQRC_OBJECT_IN_USE));
  // An output open is not held off by the exclusive input open.
  EXPECT_EQ(open(MQOO_OUTPUT), kOk);
  MQLONG cc, rc;
  MQCLOSE(hc, &exclusive, MQCO_NONE, &cc, &rc);
  ASSERT_EQ(Result(cc, rc), kOk);
  MQHOBJ shared = MQHO_UNUSABLE_HOBJ;
  EXPECT_EQ(open(MQOO_INPUT_SHARED, &shared), kOk);
  EXPECT_EQ(open(MQOO_INPUT_EXCLUSIVE), Failed(MQRC_OBJECT_IN_USE));
  Disconnect(hc);
  hc = Connect();
  EXPECT_EQ(open(MQOO_INPUT_EXCLUSIVE), kOk) << "MQDISC released the shared open";
  Disconnect(hc);
}

// Handles are shared between threads: a call racing an MQDISC on another
// thread either runs before it or answers 2018, whatever the call.
TEST_F(ApiTest, DisconnectWhileOtherThreadsCallAnswersHconnError) {
  using Clock = std::chrono::steady_clock;
  enum Kind { kCommit, kBackout, kOpen, kPut, kKinds };
  // Forty rounds. The extra delay, 200 µs times round % 10, moves the disconnect to different
  // points in the callers' loops.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    MQHCONN hc = Connect();
    MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
    // Counts callers that have started. The main thread waits for all four, at most 10000 sleeps
    // of 100 µs, before disconnecting.
    std::atomic<int> running = 0;
    std::vector<std::vector<Result>> answers(kKinds);
    std::vector<std::thread> callers;
    for (int kind = 0; kind < kKinds; ++kind) {
      callers.emplace_back([&, kind] {
        ++running;
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        // A caller stops at its first non-OK answer, after a million calls, or after 10 seconds.
        for (int i = 0; i < 1000000 && Clock::now() < give_up; ++i) {
          Result r;
          if (kind == kCommit) {
            MQCMIT(hc, &r.cc, &r.rc);
          } else if (kind == kBackout) {
            MQBACK(hc, &r.cc, &r.rc);
          } else if (kind == kOpen) {
            MQOD od = {MQOD_DEFAULT};
            std::memcpy(od.ObjectName, "Q1", 2);
            MQHOBJ ho = MQHO_UNUSABLE_HOBJ;
            MQOPEN(hc, &od, MQOO_OUTPUT, &ho, &r.cc, &r.rc);
          } else {
            r = Put(hc, out, "x");
          }
          answers[kind].push_back(r);
          // Because each caller stops at the first non-OK answer, its last recorded answer must be
          // MQRC_HCONN_ERROR and every earlier one must be OK.
          if (r != kOk) break;
        }
      });
    }
    for (int i = 0; i < 10000 && running < kKinds; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 10)));
    Disconnect(hc);
    for (auto& t : callers) t.join();
    for (int kind = 0; kind < kKinds; ++kind) {
      ASSERT_FALSE(answers[kind].empty());
      EXPECT_EQ(answers[kind].back(), Failed(MQRC_HCONN_ERROR)) << "call kind " << kind;
      answers[kind].pop_back();
      for (const Result& r : answers[kind]) ASSERT_EQ(r, kOk) << "call kind " << kind;
    }
    // Removes this round's puts so the next round starts with an empty Q1.
    admin::ClearQueue("QM1", "Q1");
  }
}

}  // namespace
}  // namespace vexamq::testing
