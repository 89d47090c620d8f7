// The vexaqm command, run as a separate program: the admin life cycle,
// browse and get output (JSON and human), name validation and exit statuses,
// and draining a queue on a full disk.
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "qm_fixture.h"

namespace vexamq::testing {
namespace {

// Exit status and captured output of one shell run; status stays -1 when the shell did not exit
// normally, for example when a signal ended it.
struct Outcome {
  int status = -1;
  std::string out, err;
};

class VexaqmTest : public QmTest {
 protected:
  // vexaqm with `args` as a shell command, each argument quoted as one word.
  static std::string Command(const std::vector<std::string>& args) {
    // VEXA_BIN_DIR is a string literal joined to the surrounding pieces at compile time. Each
    // argument is wrapped in single quotes, and a quote inside becomes '\'' (close, escaped quote,
    // reopen), so quote' is passed as 'quote'\'''. Names with spaces, semicolons or tabs therefore
    // reach vexaqm as one word, untouched by the shell.
    std::string cmd = "'" VEXA_BIN_DIR "/vexaqm'";
    for (const auto& a : args) {
      std::string quoted;
      for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      cmd += " '" + quoted + "'";
    }
    return cmd;
  }

  // Runs a shell command line under this test's home, catching what it writes.
  Outcome Shell(const std::string& line) {
    std::string out_file = home_ + "/.out", err_file = home_ + "/.err";
    // The braces group the whole line, pipes and semicolons included, so both redirections catch
    // everything it writes. The capture files sit directly in the home folder, which the tests
    // that list the home must allow for.
    int raw = std::system(("{ " + line + "; } >'" + out_file + "' 2>'" + err_file + "'").c_str());
    Outcome o;
    // WEXITSTATUS is only meaningful after a normal exit, so a death by signal is reported as -1.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out_file);
    o.err = Slurp(err_file);
    return o;
  }

  // Runs vexaqm with `args` (each passed as one argument) under this test's home.
  Outcome Run(const std::vector<std::string>& args) { return Shell(Command(args)); }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  // The string value of "key" in a one-line JSON object (no nesting).
  static std::string JsonField(const std::string& line, const std::string& key) {
    // The key is matched with its quotes and colon. For {"a":"x"} and key "a", find returns 1, and
    // adding the key length plus 3 gives 5, the opening quote of the value.
    auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return "<missing>";
    at += key.size() + 3;
    // An unquoted value (number or true/false) runs up to the next comma or closing brace.
    if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
    std::string raw;
    for (std::size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
      // A backslash is kept together with the character after it, so an escaped quote does not end
      // the value and escapes come back exactly as printed.
      if (line[i] == '\\') raw += line[i++];
      raw += line[i];
    }
    return raw;
  }

  // Runs SQL on queue manager QM1's store, as a careless hand or a fault would.
  static void EditStore(const std::string& sql) {
    sqlite3* db = nullptr;
    // Opens QM1's store directly, outside the queue manager, so the edit bypasses every check the
    // queue manager makes on writes.
    ASSERT_EQ(sqlite3_open(QueueManagerPath("QM1").c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  std::string ErrorLog() const {
    std::ifstream in(home_ + "/errors.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Lowercase hex, two digits per byte; buf holds the two digits and snprintf's terminating NUL.
  static std::string Hex(const void* p, std::size_t n) {
    std::string s;
    char buf[3];
    for (std::size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", static_cast<const unsigned char*>(p)[i]);
      s += buf;
    }
    return s;
  }
};

// Status 0 is success, 2 a missing object. In list output a trailing * marks the default queue
// manager.
TEST_F(VexaqmTest, LifeCycleOfQueueManagersAndQueues) {
  EXPECT_EQ(Run({"create", "QM2"}).status, 0);
  EXPECT_EQ(Run({"list"}).out, "QM1 *\nQM2\n");
  EXPECT_EQ(Run({"create", "QM3", "--default"}).status, 0);
  EXPECT_EQ(Run({"list"}).out, "QM1\nQM2\nQM3 *\n");
  EXPECT_EQ(Run({"define", "QM2", "A.Q", "--maxdepth", "7", "--maxmsgl", "100", "--defpsist", "yes", "--defprty", "3"})
                .status,
            0);
  Outcome listed = Run({"list", "QM2"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("A.Q"), std::string::npos);
  EXPECT_NE(listed.out.find("maxdepth 7 maxmsgl 100 defpsist yes defprty 3"), std::string::npos) << listed.out;
  EXPECT_EQ(Run({"depth", "QM2", "A.Q"}).out, "0\n");
  EXPECT_EQ(Run({"delete", "QM2", "A.Q"}).status, 0);
  // Once the queue is deleted, depth reports a missing object.
  EXPECT_EQ(Run({"depth", "QM2", "A.Q"}).status, 2);
  EXPECT_EQ(Run({"delete", "QM3"}).status, 0);
  // QM3 was the default, so deleting it leaves no queue manager marked.
  EXPECT_EQ(Run({"list"}).out, "QM1\nQM2\n");  // no default any more
  EXPECT_EQ(Run({"delete", "QM3"}).status, 2);
}

// The table pins the exit statuses: 0 success, 1 bad usage, 2 missing object, 3 existing object.
// --if-missing turns "already exists" into success.
TEST_F(VexaqmTest, ExistingObjectsHaveTheirOwnStatusUnlessIfMissing) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"create", "QM1"}, 3},
      {{"create", "QM1", "--if-missing"}, 0},
      {{"define", "QM1", "Q1"}, 3},
      {{"define", "QM1", "Q1", "--if-missing"}, 0},
      {{"define", "NOQM", "Q1"}, 2},
      {{"depth", "QM1", "NOQ"}, 2},
      {{"browse", "NOQM", "Q1"}, 2},
      {{"get", "QM1", "NOQ", "--json"}, 2},
      {{"clear", "QM1", "NOQ"}, 2},
      {{"frobnicate"}, 1},
      {{}, 1},
      {{"depth", "QM1"}, 1},
      {{"depth", "QM1", "Q1", "extra"}, 1},
      {{"define", "QM1", "QX", "--maxdepth", "lots"}, 1},
      {{"define", "QM1", "QX", "--defpsist", "maybe"}, 1},
      {{"define", "QM1", "QX", "--defprty", "10"}, 1},
      {{"define", "QM1", "QX", "--bogus"}, 1},
      {{"browse", "QM1", "Q1", "--maxdepth=3"}, 1},
      {{"create", "QMX", "--maxumsgs", "0"}, 1},
      {{"create", "QMX", "--maxumsgs", "1000000000"}, 1},
      {{"create", "QMX", "--maxumsgs"}, 1},
  };
  for (const auto& c : cases) {
    Outcome o = Run(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(o.status, c.status) << joined << o.err;
    if (c.status != 0) {
      // Every refusal must be exactly one line on stderr.
      EXPECT_EQ(Lines(o.err).size(), 1u) << joined << ": one clear line: " << o.err;
    }
  }
  // Checks that none of the refused define and create cases above left anything behind.
  EXPECT_EQ(Run({"depth", "QM1", "QX"}).status, 2) << "a refused define must not create the queue";
  EXPECT_EQ(Run({"list"}).out, "QM1 *\n") << "a refused create must not create the queue manager";
}

// With --maxumsgs 2, a unit of work may hold two uncommitted puts; the third is refused, and the
// two already held still commit.
TEST_F(VexaqmTest, CreateSetsTheMostUncommittedMessages) {
  ASSERT_EQ(Run({"create", "QM2", "--maxumsgs", "2"}).status, 0);
  ASSERT_EQ(Run({"define", "QM2", "Q"}).status, 0);
  MQHCONN hc = Connect("QM2");
  MQHOBJ out = Open(hc, "Q", MQOO_OUTPUT);
  EXPECT_EQ(Put(hc, out, "1", MQPMO_SYNCPOINT), kOk);
  EXPECT_EQ(Put(hc, out, "2", MQPMO_SYNCPOINT), kOk);
  EXPECT_EQ(Put(hc, out, "3", MQPMO_SYNCPOINT), Failed(MQRC_SYNCPOINT_LIMIT_REACHED));
  EXPECT_EQ(Commit(hc), kOk);
  EXPECT_EQ(Run({"depth", "QM2", "Q"}).out, "2\n");
  Disconnect(hc);
}

// define --shareability sets what MQOO_INPUT_AS_Q_DEF opens for; create
// --on-disconnect what MQDISC does with open work.
TEST_F(VexaqmTest, ShareabilityAndDisconnectSettings) {
  // --shareability accepts only exclusive or shared, and --on-disconnect only commit or backout;
  // anything else is a usage error.
  EXPECT_EQ(Run({"define", "QM1", "EX", "--shareability", "exclusive"}).status, 0);
  EXPECT_EQ(Run({"define", "QM1", "SH", "--shareability", "shared"}).status, 0);
  EXPECT_EQ(Run({"define", "QM1", "BAD", "--shareability", "yes"}).status, 1);
  EXPECT_EQ(Run({"create", "QMB", "--on-disconnect", "maybe"}).status, 1);
  const std::string listed = Run({"list", "QM1"}).out;
  // The queue name is padded to 48 columns, and unset attributes show the values a plain define
  // gives.
  EXPECT_NE(listed.find("EX                                               depth 0 maxdepth 5000000 maxmsgl 104857600 "
                        "defpsist no defprty 0 shareability exclusive damaged 0\n"),
            std::string::npos)
      << listed;
  EXPECT_NE(listed.find("shareability shared"), std::string::npos) << listed;

  MQHCONN hc = Connect();
  MQHOBJ held = Open(hc, "EX", MQOO_INPUT_AS_Q_DEF);
  // While this process holds EX open through MQOO_INPUT_AS_Q_DEF, a get from another process fails
  // with status 4, the status for a failed operation. The shared queue SH stays open to others.
  Outcome refused = Run({"get", "QM1", "EX"});
  EXPECT_EQ(refused.status, 4);
  EXPECT_NE(refused.err.find("reason 2042"), std::string::npos) << refused.err;
  EXPECT_EQ(Run({"get", "QM1", "SH"}).status, 0);
  MQLONG cc, rc;
  MQCLOSE(hc, &held, MQCO_NONE, &cc, &rc);
  EXPECT_EQ(Run({"get", "QM1", "EX"}).status, 0);
  Disconnect(hc);

  // A syncpoint put left uncommitted at MQDISC is kept (depth 1) under commit and dropped (depth
  // 0) under backout.
  for (const char* setting : {"commit", "backout"}) {
    SCOPED_TRACE(setting);
    ASSERT_EQ(Run({"create", std::string("QM_") + setting, "--on-disconnect", setting}).status, 0);
    ASSERT_EQ(Run({"define", std::string("QM_") + setting, "Q"}).status, 0);
    hc = Connect((std::string("QM_") + setting).c_str());
    MQHOBJ out = Open(hc, "Q", MQOO_OUTPUT);
    ASSERT_EQ(Put(hc, out, "left open", MQPMO_SYNCPOINT), kOk);
    Disconnect(hc);
    EXPECT_EQ(Run({"depth", std::string("QM_") + setting, "Q"}).out, setting == std::string("commit") ? "1\n" : "0\n");
  }
}

// A small file system of its own, filled to the last byte: reading and
// removing messages must still work. Mounting needs root; elsewhere the tests
// are skipped with the reason.
class FullDiskTest : public VexaqmTest {
 protected:
  // A 4 MiB tmpfs holds only a few dozen of these 100,000-byte messages.
  static constexpr std::size_t kMessageBytes = 100 * 1000;

  // After the base SetUp, QM1 is created again inside the mounted tmpfs, and VEXAMQ_HOME is
  // pointed there. The QM1 in home_ stays but is not used by these tests.
  void SetUp() override {
    VexaqmTest::SetUp();
    small_ = home_ + "/small";
    std::filesystem::create_directory(small_);
    // Skips when mounting fails, usually without root; TearDown then sees mounted_ false and only
    // the base cleanup runs.
    if (mount("tmpfs", small_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
      GTEST_SKIP() << "no small file system to fill: mounting a 4 MiB tmpfs failed (" << std::strerror(errno)
                   << "); it needs root";
    mounted_ = true;
    setenv("VEXAMQ_HOME", small_.c_str(), 1);
    admin::CreateQueueManager("QM1", true);
    QueueInfo q;
    q.name = "Q";
    admin::DefineQueue("QM1", q);
  }

  void TearDown() override {
    // Detaches the tmpfs before the base TearDown, so remove_all on home_ meets the now empty
    // mount-point directory.
    if (mounted_) umount2(small_.c_str(), MNT_DETACH);
    VexaqmTest::TearDown();
  }

  // Puts messages until one fails for lack of space; returns how many went.
  int FillWithMessages() {
    MQHCONN hc = Connect();
    MQHOBJ out = Open(hc, "Q", MQOO_OUTPUT);
    const std::string body(kMessageBytes, 'm');
    int stored = 0;
    Result r;
    while ((r = Put(hc, out, body)) == kOk && stored < 1000) ++stored;
    EXPECT_EQ(r, Failed(MQRC_Q_SPACE_NOT_AVAILABLE));
    Disconnect(hc);
    return stored;
  }

  // Fills what room is left with a file of someone else's.
  void FillWithFile() {
    std::FILE* f = std::fopen((small_ + "/other").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    // Unbuffered, so the fwrite that finds the disk full reports a short write at once and ends
    // the loop.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    // 2000 blocks of 4096 bytes is about 8 MB, more than the 4 MiB tmpfs holds, so the loop stops
    // on a failed write.
    for (int i = 0; i < 2000 && std::fwrite(block.data(), 1, block.size(), f) == block.size(); ++i) {
    }
    std::fclose(f);
    struct statvfs st;
    ASSERT_EQ(statvfs(small_.c_str(), &st), 0);
    // Less than one block free counts as full.
    ASSERT_LT(st.f_bavail * st.f_frsize, 4096u) << "the disk is not full";
  }

  std::string small_;
  bool mounted_ = false;
};

// Each phase refills the disk to the last byte and then checks that get, clear and delete still
// work. Get's human output ends with the count of messages taken, and clear prints the count it
// removed.
TEST_F(FullDiskTest, QueueDrainsAfterAPutFailedForSpace) {
  int stored = FillWithMessages();
  ASSERT_GT(stored, 0);
  Outcome got = Run({"get", "QM1", "Q"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_TRUE(got.out.ends_with("\n" + std::to_string(stored) + " messages\n"));

  stored = FillWithMessages();
  Outcome cleared = Run({"clear", "QM1", "Q"});
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_EQ(cleared.out, std::to_string(stored) + "\n");

  FillWithMessages();
  Outcome deleted = Run({"delete", "QM1", "Q"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(Run({"depth", "QM1", "Q"}).status, 2);
}

// Six messages, 600,000 bytes, go in before another file fills the disk, so freeing space can only
// come from removing messages.
TEST_F(FullDiskTest, QueueDrainsWhenSomethingElseFilledTheDisk) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q", MQOO_OUTPUT);
  const std::string body(kMessageBytes, 'm');
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Put(hc, out, body), kOk);
  Disconnect(hc);
  // The last connection to close checkpoints and drops the log.
  ASSERT_EQ(Run({"depth", "QM1", "Q"}).out, "6\n");
  FillWithFile();

  // Gets under syncpoint, each committed after a pause long enough for the
  // held transaction to be published.
  hc = Connect();
  MQHOBJ in = Open(hc, "Q", MQOO_INPUT_SHARED);
  for (int i = 0; i < 3; ++i) {
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Options = MQGMO_SYNCPOINT;
    std::string buffer(kMessageBytes, '\0');
    MQLONG length = 0, cc, rc;
    MQGET(hc, in, &md, &gmo, static_cast<MQLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    EXPECT_EQ(Result(cc, rc), kOk);
    // The pause lets each held unit of work be published before the commit, so the commit must
    // proceed on a disk with no free space.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Commit(hc), kOk);
  }
  Disconnect(hc);
  Outcome got = Run({"get", "QM1", "Q"});
  EXPECT_EQ(got.status, 0) << got.err;
  // Three of the six were taken under syncpoint, so the final get finds three.
  EXPECT_TRUE(got.out.ends_with("\n3 messages\n"));
}

TEST_F(VexaqmTest, NamesAreValidatedAndNeverLeaveTheHome) {
  // Each name reaches vexaqm as one word, so refusal comes from vexaqm's own rules, not the shell.
  // The cases are empty, whitespace, semicolon, quote, tab, non-ASCII bytes, and 49 characters,
  // one past the 48 that the last valid name shows is accepted.
  const char* invalid[] = {"",
                           "has space",
                           "semi;colon",
                           "quote'",
                           "tab\there",
                           "caf\xc3\xa9",
                           "1234567890123456789012345678901234567890123456789"};
  for (const char* name : invalid) {
    EXPECT_EQ(Run({"create", name}).status, 1) << "create '" << name << "'";
    EXPECT_EQ(Run({"define", "QM1", name}).status, 1) << "define '" << name << "'";
  }
  // Path-like names such as .., ../../escape and a/b are valid queue manager names, so their files
  // must still land inside the home folder.
  const char* valid[] = {"..",  "../../escape", "a/b",
                         "%2F", "x.y_z%",       "123456789012345678901234567890123456789012345678"};
  for (const char* name : valid) {
    EXPECT_EQ(Run({"create", name}).status, 0) << "create '" << name << "'";
    EXPECT_EQ(Run({"define", name, name}).status, 0) << "define on '" << name << "'";
    EXPECT_EQ(Run({"depth", name, name}).out, "0\n") << name;
  }
  // Every queue manager is one plain file directly in the home folder.
  auto listed = Lines(Run({"list"}).out);
  // QM1 from SetUp plus one queue manager per valid name.
  EXPECT_EQ(listed.size(), 1u + std::size(valid));
  // Every entry, capture files included, must sit directly in home_: no subfolder was created and
  // no file placed elsewhere.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
    EXPECT_EQ(entry.path().parent_path(), std::filesystem::path(home_)) << entry.path();
  }
  // Looks where ../../escape would end up if the name were used as a relative path.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home_).parent_path().parent_path() / "escape.qmdb"));
  EXPECT_EQ(Run({"delete", "../../escape"}).status, 0);
  // If %2F and a/b mapped to one file, the two creates above would have clashed; %2F is still its
  // own queue manager here.
  EXPECT_EQ(Run({"depth", "%2F", "%2F"}).status, 0) << "'%2F' and 'a/b' are distinct";
}

TEST_F(VexaqmTest, BrowseAndGetPrintEveryMessageAsJson) {
  MQHCONN hc = Connect();
  // MQOO_SET_ALL_CONTEXT lets the puts below supply identity fields such as ApplIdentityData.
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT);
  MQMD md1 = {MQMD_DEFAULT}, md2 = {MQMD_DEFAULT};
  md1.Version = MQMD_VERSION_2;
  std::memcpy(md1.Format, MQFMT_STRING, 8);
  // 13 bytes copies the 12 characters and their terminating NUL. The quote, backslash and 0x01
  // must come out JSON-escaped.
  std::memcpy(md2.ApplIdentityData, "q\"uote\\back\x01", 13);
  // Put copies back the descriptor it updated, so md1.MsgId holds the id the queue manager
  // assigned and can be compared below.
  ASSERT_EQ(Put(hc, out, "first line", MQPMO_NONE, &md1), kOk);
  ASSERT_EQ(Put(hc, out, std::string("\0\xff", 2), MQPMO_SET_IDENTITY_CONTEXT, &md2), kOk);
  Disconnect(hc);

  Outcome browsed = Run({"browse", "QM1", "Q1", "--json"});
  ASSERT_EQ(browsed.status, 0) << browsed.err;
  auto lines = Lines(browsed.out);
  ASSERT_EQ(lines.size(), 2u) << browsed.out;
  EXPECT_EQ(JsonField(lines[0], "body_hex"), Hex("first line", 10));
  EXPECT_EQ(JsonField(lines[1], "body_hex"), "00ff");
  std::string mqmd = JsonField(lines[0], "mqmd_hex");
  // mqmd_hex is the full stored descriptor, two hex digits for each of its MQMD_LENGTH_2 bytes.
  ASSERT_EQ(mqmd.size(), 2u * MQMD_LENGTH_2);
  // The first 8 bytes are the StrucId "MD  " followed by Version 2 as a 4-byte integer in this
  // byte order.
  EXPECT_EQ(mqmd.substr(0, 16), Hex("MD  \x02\0\0\0", 8)) << "a version-2 descriptor";
  EXPECT_EQ(mqmd.find(Hex(md1.MsgId, 24)), 2u * offsetof(MQMD, MsgId));
  EXPECT_EQ(JsonField(lines[0], "msg_id"), Hex(md1.MsgId, 24));
  EXPECT_EQ(JsonField(lines[0], "format"), "MQSTR");
  EXPECT_EQ(JsonField(lines[0], "coded_char_set_id"), "1208");
  EXPECT_EQ(JsonField(lines[1], "appl_identity_data"), "q\\\"uote\\\\back\\u0001");
  EXPECT_EQ(Depth("Q1"), 2) << "browse must not remove";

  Outcome human = Run({"browse", "QM1", "Q1"});
  EXPECT_NE(human.out.find("MsgId             : " + Hex(md1.MsgId, 24)), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("|first line|"), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("2 messages"), std::string::npos);

  Outcome got = Run({"get", "QM1", "Q1", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Get removes exactly what browse listed and prints it the same way. A second get on the emptied
  // queue prints nothing.
  EXPECT_EQ(got.out, browsed.out) << "get shows what browse showed";
  EXPECT_EQ(Depth("Q1"), 0);
  EXPECT_EQ(Run({"get", "QM1", "Q1", "--json"}).out, "");
}

TEST_F(VexaqmTest, HumanOutputEscapesTextFields) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT);
  MQMD md = {MQMD_DEFAULT};
  // Terminal control sequences in descriptor text fields must not reach the screen raw.
  std::memcpy(md.Format, "\x1b[2J\x1b[H", 8);  // clears the screen
  const char reply[] = "\x1b]0;owned\x07 back\\slash";
  std::memcpy(md.ReplyToQ, reply, sizeof reply - 1);
  std::memcpy(md.ApplIdentityData,
              "a\0b\x9b"
              "c",
              5);
  EXPECT_EQ(Put(hc, out, "body", MQPMO_SET_ALL_CONTEXT, &md), kOk);
  Disconnect(hc);

  Outcome human = Run({"browse", "QM1", "Q1"});
  ASSERT_EQ(human.status, 0) << human.err;
  // Every output byte must be printable ASCII or a newline.
  for (char c : human.out) {
    auto u = static_cast<unsigned char>(c);
    ASSERT_TRUE(c == '\n' || (u >= 0x20 && u < 0x7f)) << "raw byte " << int(u) << " in:\n" << human.out;
  }
  // Escapes come out as \xNN and a backslash as a doubled backslash, inside single quotes.
  EXPECT_NE(human.out.find("Format            : '\\x1b[2J\\x1b[H'"), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("ReplyToQ          : '\\x1b]0;owned\\x07 back\\\\slash'"), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("ApplIdentityData  : 'a\\x00b\\x9bc'"), std::string::npos) << human.out;
}

TEST_F(VexaqmTest, GetLeavesMessagesItCannotWriteOut) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Put(hc, out, "message " + std::to_string(i)), kOk);
  Disconnect(hc);
  for (const char* format : {"", "--json"}) {
    std::vector<std::string> args = {"get", "QM1", "Q1"};
    if (*format) args.push_back(format);
    // Writes to /dev/full always fail, so get cannot write out any message, in human or JSON form.
    Outcome full = Shell(Command(args) + " >/dev/full");
    EXPECT_EQ(full.status, 4) << format << full.err;
    ASSERT_EQ(Lines(full.err).size(), 1u) << full.err;
    EXPECT_NE(full.err.find("cannot write output"), std::string::npos) << full.err;
    // Depth 3 means get removes messages inside a unit of work and backs it out when its output
    // fails.
    EXPECT_EQ(Depth("Q1"), 3) << format << ": nothing written out, nothing removed";
  }

  // A reader that stops early: the first unit of work's output is larger than
  // a pipe holds, so head takes only the start of it and the rest fails.
  hc = Connect();
  out = Open(hc, "Q1", MQOO_OUTPUT);
  for (int i = 3; i < 300; ++i) EXPECT_EQ(Put(hc, out, "message " + std::to_string(i)), kOk);
  Disconnect(hc);
  const std::string status_file = home_ + "/.status";
  // A pipeline's status is head's, so vexaqm's own status is written to a file. Head exits after
  // one line, so the write into the closed pipe fails.
  Outcome head = Shell("{ " + Command({"get", "QM1", "Q1"}) + "; echo $? >'" + status_file + "'; } | head -n 1");
  EXPECT_EQ(head.out, "Message 1\n");
  EXPECT_EQ(Slurp(status_file), "4\n") << "a closed pipe is a write error, not a death by signal: " << head.err;
  EXPECT_NE(head.err.find("cannot write output"), std::string::npos) << head.err;
  // Depth 300 is the 3 from above plus 297 more; a failed write removes none of them.
  EXPECT_EQ(Depth("Q1"), 300);

  // Every message is still there, in order, marked as backed out.
  Outcome all = Run({"get", "QM1", "Q1", "--json"});
  ASSERT_EQ(all.status, 0) << all.err;
  auto lines = Lines(all.out);
  ASSERT_EQ(lines.size(), 300u);
  // Spot checks that the order survives a backout: the first, the ones around the first batch's
  // end, and the last.
  for (int i : {0, 2, 3, 299}) {
    const std::string body = "message " + std::to_string(i);
    EXPECT_EQ(JsonField(lines[i], "body_hex"), Hex(body.data(), body.size()));
  }
  // The first message is one that was backed out, so its count is above zero.
  EXPECT_NE(JsonField(lines[0], "backout_count"), "0");
  EXPECT_EQ(Depth("Q1"), 0);
}

TEST_F(VexaqmTest, HomeThatIsNotAFolderIsAFailure) {
  const std::string file = home_ + "/plain";
  std::ofstream(file) << "not a folder";
  // Checks both a home that is a plain file and a path below that file; each command must fail
  // with status 4 and one line naming the file.
  for (const std::string& home : {file, file + "/below"}) {
    setenv("VEXAMQ_HOME", home.c_str(), 1);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"list"}, {"depth", "QM1", "Q1"}, {"create", "QM9"}}) {
      Outcome o = Run(args);
      EXPECT_EQ(o.status, 4) << home << " " << args[0] << ": " << o.err;
      EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
      EXPECT_NE(o.err.find(file), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
    }
  }
  // Restores the home for the rest of the test process.
  setenv("VEXAMQ_HOME", home_.c_str(), 1);
}

TEST_F(VexaqmTest, ReadOnlyStoreCanBeRead) {
  // As root, permissions bind nobody: read as an unprivileged user instead.
  std::string as_reader;
  if (geteuid() == 0) {
    // An unprivileged uid and gid with no extra groups, so the permissions set below apply to the
    // reader. The skip covers systems where setpriv cannot switch.
    as_reader = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (std::system((as_reader + "true 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "cannot drop privileges";
  }
  const std::string store = home_ + "/ro";
  setenv("VEXAMQ_HOME", store.c_str(), 1);
  // PLAIN: every change is in the database file (its log was checkpointed and
  // removed when the last writer closed). LOGGED: a write-ahead log is left.
  for (const char* qmgr : {"PLAIN", "LOGGED"}) {
    admin::CreateQueueManager(qmgr, false);
    QueueInfo q;
    q.name = "Q";
    admin::DefineQueue(qmgr, q);
    MQHCONN hc = Connect(qmgr);
    MQHOBJ out = Open(hc, "Q", MQOO_OUTPUT);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Put(hc, out, "m"), kOk);
    Disconnect(hc);
  }
  QueueInfo more;
  more.name = "Q2";
  admin::DefineQueue("PLAIN", more);
  // These confirm the store's shape before permissions are removed: PLAIN has no log file beside
  // it, LOGGED has one.
  ASSERT_FALSE(std::filesystem::exists(QueueManagerPath("PLAIN").string() + "-wal"));
  ASSERT_TRUE(std::filesystem::exists(QueueManagerPath("LOGGED").string() + "-wal"));
  // Files become read-only and the store folder cannot be written. home_ can be passed through but
  // not listed.
  for (const auto& entry : std::filesystem::directory_iterator(store)) chmod(entry.path().c_str(), 0444);
  chmod(store.c_str(), 0555);
  chmod(home_.c_str(), 0711);  // the reader reaches the store, and only it

  // The prefix applies only to vexaqm. The redirections to the capture files are made by the shell
  // std::system starts, which runs as the test's user.
  const std::string env = "VEXAMQ_HOME='" + store + "' " + as_reader;
  for (const char* qmgr : {"PLAIN", "LOGGED"}) {
    Outcome depth = Shell(env + Command({"depth", qmgr, "Q"}));
    EXPECT_EQ(depth.status, 0) << qmgr << ": " << depth.err;
    EXPECT_EQ(depth.out, "2\n") << qmgr;
    Outcome listed = Shell(env + Command({"list", qmgr}));
    EXPECT_EQ(listed.status, 0) << qmgr << ": " << listed.err;
    EXPECT_NE(listed.out.find("depth 2 "), std::string::npos) << qmgr << ": " << listed.out;
    // Browsing connects, and a connection registers itself in the store.
    Outcome browsed = Shell(env + Command({"browse", qmgr, "Q"}));
    // Browse needs a connection, and a connection writes to the store, so on a read-only store it
    // must fail with status 4. Depth and list only read, so they must succeed.
    EXPECT_EQ(browsed.status, 4) << qmgr;
    EXPECT_NE(browsed.err.find("write access"), std::string::npos) << browsed.err;
  }
  // PLAIN was created first, so it is the default.
  EXPECT_EQ(Lines(Shell(env + Command({"list"})).out), (std::vector<std::string>{"LOGGED", "PLAIN *"}));

  // Makes the store writable again so TearDown can remove it.
  chmod(store.c_str(), 0755);
  setenv("VEXAMQ_HOME", home_.c_str(), 1);
}

TEST_F(VexaqmTest, ClearRemovesOnlyCommittedMessages) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Put(hc, out, "m"), kOk);
  // The first three puts use the default no-syncpoint option and are committed at once; this one
  // waits in this connection's unit of work.
  ASSERT_EQ(Put(hc, out, "pending", MQPMO_SYNCPOINT), kOk);
  Outcome cleared = Run({"clear", "QM1", "Q1"});
  EXPECT_EQ(cleared.status, 0);
  // Clear prints how many messages it removed. The pending message is not counted and survives to
  // the commit.
  EXPECT_EQ(cleared.out, "3\n");
  EXPECT_EQ(Run({"depth", "QM1", "Q1"}).out, "0\n");
  ASSERT_EQ(Commit(hc), kOk);
  EXPECT_EQ(Run({"depth", "QM1", "Q1"}).out, "1\n");
  Disconnect(hc);
}

TEST_F(VexaqmTest, DamagedStoreIsAClearFailure) {
  // 8192 bytes of 'z' cannot be read as an SQLite database.
  std::ofstream(QueueManagerPath("BROKEN")) << std::string(8192, 'z');
  Outcome o = Run({"depth", "BROKEN", "Q1"});
  EXPECT_EQ(o.status, 4);
  EXPECT_NE(o.err.find("BROKEN"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("unusable"), std::string::npos) << o.err;
}

TEST_F(VexaqmTest, DeleteRefusesAQueueManagerInUseUnlessForced) {
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
  ASSERT_EQ(Put(hc, out, "kept"), kOk);
  Outcome refused = Run({"delete", "QM1"});
  EXPECT_EQ(refused.status, 4);
  EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
  // The refusal names the connected process by its pid and points to --force.
  EXPECT_NE(refused.err.find("process " + std::to_string(getpid())), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(Run({"depth", "QM1", "Q1"}).out, "1\n") << "nothing was deleted";
  ASSERT_EQ(Put(hc, out, "also kept"), kOk);
  EXPECT_EQ(Run({"delete", "QM1", "Q1", "--force"}).status, 1) << "--force is for queue managers";

  Outcome forced = Run({"delete", "QM1", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Run({"list"}).out, "");
  // The application learns at its next call; nothing goes into the deleted file.
  EXPECT_EQ(Put(hc, out, "lost"), Failed(MQRC_CONNECTION_BROKEN));
  EXPECT_EQ(Commit(hc), Failed(MQRC_CONNECTION_BROKEN));
  MQLONG cc, rc;
  MQDISC(&hc, &cc, &rc);
  EXPECT_EQ(hc, MQHC_UNUSABLE_HCONN);
  EXPECT_NE(Run({"delete", "--help"}).out.find("--force"), std::string::npos);
}

// A message whose stored form is damaged: browse shows it as damaged in its
// place, get sets it aside (with a line in errors.log) and shows the rest,
// and list counts what was set aside.
TEST_F(VexaqmTest, DamagedMessageIsShownByBrowseAndSetAsideByGet) {
  // Four kinds of damage: a descriptor cut to one byte, a descriptor whose tail is replaced by
  // bytes that run past its end, and backout counts below zero and at the largest 64-bit value.
  const char* damages[] = {
      "md = x'00'",                                             // too short
      "md = substr(md, 1, 96) || x'ff2020ff2020ff20ffff20ff'",  // runs past the descriptor's end
      "backout_count = -1",
      "backout_count = 9223372036854775807",
  };
  int set_aside = 0;
  for (const char* damage : damages) {
    SCOPED_TRACE(damage);
    MQHCONN hc = Connect();
    MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
    MQMD bad = {MQMD_DEFAULT};
    ASSERT_EQ(Put(hc, out, "first"), kOk);
    ASSERT_EQ(Put(hc, out, "bad", MQPMO_NO_SYNCPOINT, &bad), kOk);
    ASSERT_EQ(Put(hc, out, "third"), kOk);
    Disconnect(hc);
    // The 1-based substr(md, 49, 24) is the 24 bytes at offset 48, where MsgId lies in MQMD, so
    // only the message put as bad is edited. Its id came back through Put's md_out.
    EditStore(std::string("UPDATE messages SET ") + damage + " WHERE hex(substr(md, 49, 24)) = '" + Hex(bad.MsgId, 24) +
              "' COLLATE NOCASE");

    Outcome human = Run({"browse", "QM1", "Q1"});
    EXPECT_EQ(human.status, 0) << human.err;
    EXPECT_NE(human.out.find("|first|"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("Message 2: damaged"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("|third|"), std::string::npos) << human.out;
    // The damaged message is shown in its place but not counted among the messages.
    EXPECT_NE(human.out.find("2 messages, 1 damaged\n"), std::string::npos) << human.out;
    Outcome json = Run({"browse", "QM1", "Q1", "--json"});
    auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 3u) << json.out;
    EXPECT_EQ(lines[1], "{\"damaged\":true,\"reason\":2101}");

    Outcome got = Run({"get", "QM1", "Q1", "--json"});
    EXPECT_EQ(got.status, 0) << got.err;
    lines = Lines(got.out);
    ASSERT_EQ(lines.size(), 2u) << got.out;
    EXPECT_EQ(JsonField(lines[0], "body_hex"), Hex("first", 5));
    EXPECT_EQ(JsonField(lines[1], "body_hex"), Hex("third", 5));
    // Set-aside messages stay counted across iterations, so list's damaged count grows by one per
    // case.
    ++set_aside;
    EXPECT_EQ(Run({"depth", "QM1", "Q1"}).out, "0\n");
    EXPECT_NE(Run({"list", "QM1"}).out.find("damaged " + std::to_string(set_aside) + "\n"), std::string::npos);
    EXPECT_NE(ErrorLog().find("set aside"), std::string::npos) << ErrorLog();
  }
  // Clearing the queue also drops what was set aside.
  EXPECT_EQ(Run({"clear", "QM1", "Q1"}).out, "0\n");
  EXPECT_NE(Run({"list", "QM1"}).out.find("damaged 0\n"), std::string::npos);
}

// Values edited into the store are checked where they are read: a queue
// with one out of range is reported as damaged (status 4, a line in
// errors.log) by every command and call that uses it, never used as it is,
// and it can still be deleted.
TEST_F(VexaqmTest, OutOfRangeStoredQueueValuesAreReportedAsDamaged) {
  const std::string q1 = "(SELECT id FROM queues WHERE name = 'Q1')";
  const std::string counters = "UPDATE messages SET ";
  // Selects the messages row whose id is Q1's id shifted left by 40 bits; the counter edits below
  // are made on that row.
  const std::string of_q1 = " WHERE id = " + q1 + " << 40";
  const std::string cases[] = {
      "UPDATE queues SET max_msg_length = 2147483647 WHERE name = 'Q1'",
      "UPDATE queues SET max_msg_length = -5 WHERE name = 'Q1'",
      "UPDATE queues SET def_priority = -3 WHERE name = 'Q1'",
      "UPDATE queues SET max_depth = 0 WHERE name = 'Q1'",
      "UPDATE queues SET def_persistence = 7 WHERE name = 'Q1'",
      "UPDATE queues SET max_depth = 'lots' WHERE name = 'Q1'",
      "UPDATE queues SET id = 2147483647 WHERE name = 'Q1'",
      "UPDATE queues SET id = 9223372036854775807 WHERE name = 'Q1'",
      counters + "removed = -9223372036854775808" + of_q1,
      counters + "floor_seq = 9223372036854775807" + of_q1,
      counters + "priorities = -1" + of_q1,
  };
  for (const std::string& edit : cases) {
    SCOPED_TRACE(edit);
    // Removing the log first makes the check below see only this case's entry.
    std::filesystem::remove(home_ + "/errors.log");
    EditStore(edit);
    const std::vector<std::vector<std::string>> commands = {
        {"browse", "QM1", "Q1"}, {"get", "QM1", "Q1", "--json"}, {"depth", "QM1", "Q1"}, {"clear", "QM1", "Q1"},
        {"list", "QM1"},
    };
    for (const auto& args : commands) {
      Outcome o = Run(args);
      EXPECT_EQ(o.status, 4) << args[0] << ": " << o.out << o.err;
      EXPECT_EQ(Lines(o.err).size(), 1u) << args[0] << ": " << o.err;
      EXPECT_NE(o.err.find("damaged"), std::string::npos) << args[0] << ": " << o.err;
    }
    MQHCONN hc = Connect();
    MQOD od = {MQOD_DEFAULT};
    std::memcpy(od.ObjectName, "Q1", 2);
    MQHOBJ ho = MQHO_UNUSABLE_HOBJ;
    Result r;
    MQOPEN(hc, &od, MQOO_OUTPUT, &ho, &r.cc, &r.rc);
    // The damage may be found at open or at put; either must fail with MQRC_OBJECT_DAMAGED.
    if (r == kOk) r = Put(hc, ho, "x");
    EXPECT_EQ(r, Failed(MQRC_OBJECT_DAMAGED)) << "open or put";
    Disconnect(hc);
    EXPECT_NE(ErrorLog().find("damaged"), std::string::npos);
    EXPECT_EQ(Run({"depth", "QM1", "Q2"}).out, "0\n") << "the other queues are fine";
    // A damaged queue can still be deleted. Defining it again gives the next case an undamaged Q1
    // with a new id, which the subquery in of_q1 picks up.
    Outcome deleted = Run({"delete", "QM1", "Q1"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    ASSERT_EQ(Run({"define", "QM1", "Q1"}).status, 0);
  }
}

TEST_F(VexaqmTest, EveryCommandHasHelp) {
  for (const char* cmd : {"create", "define", "delete", "list", "depth", "browse", "get", "clear"}) {
    Outcome o = Run({cmd, "--help"});
    EXPECT_EQ(o.status, 0) << cmd;
    // rfind from position 0 returns 0 only if the output starts with the usage line.
    EXPECT_EQ(o.out.rfind(std::string("usage: vexaqm ") + cmd, 0), 0u) << o.out;
  }
  Outcome top = Run({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace vexamq::testing
