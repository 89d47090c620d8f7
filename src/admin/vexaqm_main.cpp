// vexaqm: administers the local queue managers -- create, define, delete,
// list, depth, browse, get, clear. Browse and get go through the public
// calls like any application; the rest uses the local store directly.
//
// Exit status: 0 done, 1 usage error or invalid name, 2 queue manager or
// queue not found, 3 already exists (create/define without --if-missing),
// 4 any other failure (damaged store, I/O error).
#include <unistd.h>
#include <vexamq/mqi.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qmgr/admin.h"
#include "qmgr/errors.h"
#include "qmgr/names.h"

namespace {

using vexamq::MqError;

// Exit codes. main returns kUsage for a UsageError and maps each MqError reason to one of the
// others; any other exception gives kFailure.
constexpr int kOk = 0, kUsage = 1, kNotFound = 2, kExists = 3, kFailure = 4;

// Thrown by the argument checks. main catches it ahead of std::exception, so it exits with kUsage
// and points the user to --help.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Printed by Run when the command itself is help, -h or --help.
const char kMainHelp[] =
    "usage: vexaqm COMMAND [ARGS]   (vexaqm COMMAND --help for details)\n"
    "\n"
    "  create QMGR [--default] [--if-missing]\n"
    "         [--maxumsgs N] [--on-disconnect commit|backout]\n"
    "                                           create a queue manager\n"
    "  define QMGR QUEUE [--maxdepth N] [--maxmsgl N] [--defpsist yes|no]\n"
    "         [--defprty N] [--shareability shared|exclusive] [--if-missing]\n"
    "                                           define a local queue\n"
    "  delete QMGR [QUEUE] [--force]            delete a queue manager or a queue\n"
    "  list [QMGR]                              list queue managers, or a queue manager's queues\n"
    "  depth QMGR QUEUE                         print the number of committed messages\n"
    "  browse QMGR QUEUE [--json]               show every message, leaving it in place\n"
    "  get QMGR QUEUE [--json]                  remove and show every committed message\n"
    "  clear QMGR QUEUE                         remove every committed message\n"
    "\n"
    "Names are 1 to 48 characters of A-Z a-z 0-9 . / _ %.\n"
    "Queue managers live under $VEXAMQ_HOME (default $HOME/.vexamq).\n"
    "Exit status: 0 done, 1 usage error or invalid name, 2 not found,\n"
    "3 already exists, 4 other failure.\n";

// Besides holding per-command help, this map is the list of known commands. Run rejects any
// command that is not a key here, so a new command needs an entry here as well as a branch in Run.
const std::map<std::string, std::string> kHelp = {
    {"create",
     "usage: vexaqm create QMGR [--default] [--if-missing] [--maxumsgs N] [--on-disconnect commit|backout]\n"
     "Creates queue manager QMGR. The first one created, or one created with\n"
     "--default, becomes the default (used when an application connects with a\n"
     "blank name). --maxumsgs: the most uncommitted messages (puts and gets under\n"
     "syncpoint) in one unit of work, 1 to 999999999, default 10000; the call past\n"
     "it fails with reason 2024. --on-disconnect: what MQDISC does with a unit of\n"
     "work left open, commit it or back it out (the default); a process that ends\n"
     "without MQDISC has its work backed out either way. Exits 3 if it exists,\n"
     "unless --if-missing is given (then 0).\n"},
    {"define",
     "usage: vexaqm define QMGR QUEUE [--maxdepth N] [--maxmsgl N] [--defpsist yes|no] [--defprty N]\n"
     "                           [--shareability shared|exclusive] [--if-missing]\n"
     "Defines a local queue. Defaults: --maxdepth 5000000, --maxmsgl 104857600,\n"
     "--defpsist no, --defprty 0, --shareability shared. --shareability: what an\n"
     "open with MQOO_INPUT_AS_Q_DEF asks for, shared or exclusive input. Exits 3\n"
     "if it exists, unless --if-missing.\n"},
    {"delete",
     "usage: vexaqm delete QMGR [QUEUE] [--force]\n"
     "Deletes queue QUEUE with its messages, or without QUEUE the whole queue manager.\n"
     "A queue manager that applications are connected to is not deleted (exit\n"
     "status 4, naming their process ids) unless --force is given; their next\n"
     "calls then fail with reason 2009.\n"},
    {"list",
     "usage: vexaqm list [QMGR]\n"
     "Without QMGR lists queue managers ('*' marks the default); with QMGR lists\n"
     "its queues with depth and attributes, and how many damaged messages gets\n"
     "have set aside (kept off the queue; errors.log names each).\n"},
    {"depth", "usage: vexaqm depth QMGR QUEUE\nPrints the number of committed messages on the queue.\n"},
    {"browse",
     "usage: vexaqm browse QMGR QUEUE [--json]\n"
     "Shows every available message without removing it. Text fields show a\n"
     "backslash as \\\\ and bytes outside printable ASCII as \\xNN. --json: one\n"
     "JSON object per message per line, with mqmd_hex (the 364-byte descriptor),\n"
     "body_hex and the descriptor's fields by name. A message whose stored form is\n"
     "damaged is shown in its place as \"Message N: damaged\"\n"
     "({\"damaged\":true,\"reason\":2101}); the next get sets it aside.\n"},
    {"get",
     "usage: vexaqm get QMGR QUEUE [--json]\n"
     "Removes and shows every committed message (same output as browse). A message\n"
     "is removed only once its output is written: when the output fails (a full\n"
     "disk, a reader that quits early) the rest stay on the queue and the exit\n"
     "status is 4. Damaged messages are set aside instead of shown (see list QMGR\n"
     "and errors.log).\n"},
    {"clear",
     "usage: vexaqm clear QMGR QUEUE\nRemoves every committed message, and any set aside as damaged; prints\n"
     "how many committed messages it removed.\n"},
};

// Parsed command line: positional arguments plus --flags (some with a value).
struct Args {
  // Arguments that do not start with "--", in the order given. A single-dash word such as "-x"
  // lands here too.
  std::vector<std::string> positional;
  // Option name mapped to its value, which is empty for a plain flag. A repeated option keeps the
  // value given last.
  std::map<std::string, std::string> options;
  bool Has(const std::string& flag) const { return options.count(flag) != 0; }
};

// Starts at argv[2] because argv[1] is the command. "--maxdepth=10" splits at the first '=', while
// "--maxdepth 10" takes the next argument as the value. A plain flag given with '=' (e.g.
// "--default=yes") is rejected as unknown, as is any name in neither set.
Args Parse(int argc, char** argv, const std::set<std::string>& flags, const std::set<std::string>& valued) {
  Args args;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0) {
      std::string value;
      auto eq = a.find('=');
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        a = a.substr(0, eq);
      }
      if (valued.count(a)) {
        if (eq == std::string::npos) {
          // A valued option that is the last argument has nothing to take. A valued option
          // followed by another option takes that option as its value.
          if (i + 1 >= argc) throw UsageError("option " + a + " needs a value");
          value = argv[++i];
        }
      } else if (!flags.count(a) || eq != std::string::npos) {
        throw UsageError("unknown option " + a);
      }
      // Assignment rather than insert, so "--maxdepth 5 --maxdepth 7" leaves "7".
      args.options[a] = value;
    } else {
      args.positional.push_back(a);
    }
  }
  return args;
}

// When there are too many arguments, positional[max] is the first extra one and is always present
// because size exceeds max. With min 2 and max 2, "a b c" reports 'c'.
void RequireCount(const Args& args, std::size_t min, std::size_t max) {
  if (args.positional.size() < min) throw UsageError("missing argument");
  if (args.positional.size() > max) throw UsageError("unexpected argument '" + args.positional[max] + "'");
}

// Throws UsageError, so a bad name exits 1 before any store is touched.
void RequireName(const std::string& name, const char* what) {
  if (!vexamq::IsValidName(name))
    throw UsageError(std::string("invalid ") + what + " name '" + name +
                     "': use 1 to 48 characters of A-Z a-z 0-9 . / _ %");
}

// errno is cleared first because strtoll sets it only on error. Overflow gives ERANGE, trailing
// text leaves end short of the terminator, and the range check covers the rest. For example "12x"
// fails at 'x', and "0" against min 1 fails the range. strtoll skips leading blanks and accepts a
// sign, so " +5" passes.
long long Number(const std::string& text, const std::string& option, long long min, long long max) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max)
    throw UsageError(option + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

// Two lowercase digits per byte, high nibble first: byte 0xAB gives "ab". Zero bytes give an empty
// string.
std::string Hex(const void* data, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  auto p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

// Wraps the bytes in quotes and escapes '"' and '\' with a backslash. For example, the bytes a"b
// come out as "a\"b" with its quotes.
std::string JsonString(const char* data, std::size_t n) {
  std::string out = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // Bytes outside printable ASCII are shown as the code point of the
      // same value, so the line is valid JSON whatever the field holds.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Text for a terminal: the backslash and every byte outside printable ASCII
// are written as escapes (\\, \xNN), so no byte of a stored field can act on
// the terminal and the text still shows every byte.
std::string Printable(const std::string& text) {
  // For example, ESC (0x1b) becomes \x1b, and a\b becomes a\\b, so a backslash in the data cannot
  // be confused with an escape.
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// A fixed-width character field without its trailing blanks and NULs.
std::string Field(const char* data, std::size_t n) {
  while (n > 0 && (data[n - 1] == ' ' || data[n - 1] == '\0')) --n;
  // Blanks inside the field are kept. A field that is all blanks or NULs yields an empty string.
  return std::string(data, n);
}

// How a descriptor field is shown.
enum class Show { Number, Text, Hex };

// The descriptor's fields in the order both outputs show them: the JSON key,
// the human label, the kind, and where the field lies.
struct MdField {
  // Key used in the JSON output.
  const char* key;
  // Label used in the human output, padded to 18 columns.
  const char* label;
  Show show;
  // Byte offset of the field within MQMD, filled in by the macro below.
  std::size_t offset;
  // Size of the field in bytes.
  std::size_t width;
};

// offsetof and sizeof tie each entry to the MQMD layout in the header, so offsets never need to be
// written by hand.
#define VEXAMQ_MD_FIELD(key, label, show, member) \
  { key, label, show, offsetof(MQMD, member), sizeof(MQMD::member) }
// Both printers walk this table, so adding a row adds the field to both outputs. A Show::Number
// row must be an MQLONG-sized member, because FieldNumber always copies sizeof(MQLONG) bytes.
constexpr MdField kMdFields[] = {
    VEXAMQ_MD_FIELD("msg_id", "MsgId", Show::Hex, MsgId),
    VEXAMQ_MD_FIELD("correl_id", "CorrelId", Show::Hex, CorrelId),
    VEXAMQ_MD_FIELD("format", "Format", Show::Text, Format),
    VEXAMQ_MD_FIELD("priority", "Priority", Show::Number, Priority),
    VEXAMQ_MD_FIELD("persistence", "Persistence", Show::Number, Persistence),
    VEXAMQ_MD_FIELD("msg_type", "MsgType", Show::Number, MsgType),
    VEXAMQ_MD_FIELD("report", "Report", Show::Number, Report),
    VEXAMQ_MD_FIELD("expiry", "Expiry", Show::Number, Expiry),
    VEXAMQ_MD_FIELD("feedback", "Feedback", Show::Number, Feedback),
    VEXAMQ_MD_FIELD("encoding", "Encoding", Show::Number, Encoding),
    VEXAMQ_MD_FIELD("coded_char_set_id", "CodedCharSetId", Show::Number, CodedCharSetId),
    VEXAMQ_MD_FIELD("backout_count", "BackoutCount", Show::Number, BackoutCount),
    VEXAMQ_MD_FIELD("reply_to_q", "ReplyToQ", Show::Text, ReplyToQ),
    VEXAMQ_MD_FIELD("reply_to_q_mgr", "ReplyToQMgr", Show::Text, ReplyToQMgr),
    VEXAMQ_MD_FIELD("user_identifier", "UserIdentifier", Show::Text, UserIdentifier),
    VEXAMQ_MD_FIELD("accounting_token", "AccountingToken", Show::Hex, AccountingToken),
    VEXAMQ_MD_FIELD("appl_identity_data", "ApplIdentityData", Show::Text, ApplIdentityData),
    VEXAMQ_MD_FIELD("put_appl_type", "PutApplType", Show::Number, PutApplType),
    VEXAMQ_MD_FIELD("put_appl_name", "PutApplName", Show::Text, PutApplName),
    VEXAMQ_MD_FIELD("put_date", "PutDate", Show::Text, PutDate),
    VEXAMQ_MD_FIELD("put_time", "PutTime", Show::Text, PutTime),
    VEXAMQ_MD_FIELD("appl_origin_data", "ApplOriginData", Show::Text, ApplOriginData),
    VEXAMQ_MD_FIELD("group_id", "GroupId", Show::Hex, GroupId),
    VEXAMQ_MD_FIELD("msg_seq_number", "MsgSeqNumber", Show::Number, MsgSeqNumber),
    VEXAMQ_MD_FIELD("offset", "Offset", Show::Number, Offset),
    VEXAMQ_MD_FIELD("msg_flags", "MsgFlags", Show::Number, MsgFlags),
    VEXAMQ_MD_FIELD("original_length", "OriginalLength", Show::Number, OriginalLength),
};
#undef VEXAMQ_MD_FIELD

// Raw pointer to the field's first byte inside the descriptor.
const char* FieldBytes(const MQMD& md, const MdField& f) { return reinterpret_cast<const char*>(&md) + f.offset; }

// Copying through memcpy reads the field whatever its alignment within the struct.
MQLONG FieldNumber(const MQMD& md, const MdField& f) {
  MQLONG v;
  std::memcpy(&v, FieldBytes(md, f), sizeof v);
  return v;
}

// Builds the whole line in a string and hands it to stdio in one fwrite, so a line is never
// interleaved with other output. Write errors show up through ferror(stdout), which ShowMessages
// checks after each message.
void PrintJson(const MQMD& md, const unsigned char* body, std::size_t length) {
  std::ostringstream o;
  // mqmd_hex covers the whole descriptor, sizeof md bytes, including fields the table does not
  // name.
  o << "{\"mqmd_hex\":\"" << Hex(&md, sizeof md) << "\"";
  o << ",\"body_hex\":\"" << Hex(body, length) << "\"";
  o << ",\"length\":" << length;
  for (const MdField& f : kMdFields) {
    o << ",\"" << f.key << "\":";
    switch (f.show) {
      case Show::Number:
        // Numbers go out unquoted as JSON numbers.
        o << FieldNumber(md, f);
        break;
      case Show::Text: {
        const std::string text = Field(FieldBytes(md, f), f.width);
        // Trailing blanks are trimmed first, so an unset text field shows as "".
        o << JsonString(text.data(), text.size());
        break;
      }
      case Show::Hex:
        // Hex fields are quoted, because JSON has no byte type.
        o << "\"" << Hex(FieldBytes(md, f), f.width) << "\"";
        break;
    }
  }
  o << "}\n";
  const std::string line = o.str();
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// index counts damaged entries too, so numbering follows queue order: message, damaged, message
// prints as 1, 2, 3.
void PrintHuman(int index, const MQMD& md, const unsigned char* body, std::size_t length) {
  std::printf("Message %d\n", index);
  for (const MdField& f : kMdFields) {
    switch (f.show) {
      case Show::Number:
        std::printf("  %-18s: %ld\n", f.label, static_cast<long>(FieldNumber(md, f)));
        break;
      case Show::Text:
        std::printf("  %-18s: '%s'\n", f.label, Printable(Field(FieldBytes(md, f), f.width)).c_str());
        break;
      case Show::Hex:
        std::printf("  %-18s: %s\n", f.label, Hex(FieldBytes(md, f), f.width).c_str());
        break;
    }
  }
  std::printf("  %-18s: %ld\n", "Length", static_cast<long>(length));
  // A hex dump, 16 bytes per row, each row headed by its offset in eight hex digits. A 20-byte
  // body gives rows at 00000000 and 00000010.
  for (std::size_t off = 0; off < length; off += 16) {
    std::printf("  %08zx ", off);
    for (std::size_t i = 0; i < 16; ++i) {
      // A short last row is padded with three spaces per missing byte so its character column
      // lines up. The 20-byte example's second row has 4 bytes, then 12 blanks.
      if (off + i < length)
        std::printf(" %02x", body[off + i]);
      else
        std::printf("   ");
    }
    std::printf("  |");
    for (std::size_t i = 0; i < 16 && off + i < length; ++i) {
      unsigned char c = body[off + i];
      // Only printable ASCII is shown; every other byte becomes '.', so the body cannot act on the
      // terminal.
      std::putchar(c >= 0x20 && c < 0x7f ? c : '.');
    }
    std::printf("|\n");
  }
}

// Thrown when standard output cannot take what vexaqm writes.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Pushes buffered output to standard output; throws OutputError, adding
// `outcome` (what became of the messages), when it cannot be written.
void FlushOutput(const std::string& outcome = "") {
  // Saved before fflush because a write that failed earlier leaves ferror set, while fflush may
  // then succeed without setting errno.
  const int earlier = errno;  // that of a write that already failed, if one did
  const int flushed = std::fflush(stdout);
  // Both checks are needed: the error indicator stays set, so fflush can return 0 after an earlier
  // failed printf.
  if (flushed == 0 && !std::ferror(stdout)) return;
  // The errno of fflush is used when fflush itself failed, otherwise the saved one. outcome is
  // appended as is, e.g. "; 200 messages removed, the rest stay on the queue".
  throw OutputError(std::string("cannot write output: ") + std::strerror(flushed != 0 ? errno : earlier) + outcome);
}

// 1 gives "1 message"; 0 or 2 give "0 messages" or "2 messages".
std::string Messages(long long n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); }

// A connection and an open queue, closed in any case. Disconnecting backs
// out a unit of work left open.
struct QueueSession {
  // Unusable values until MQCONN and MQOPEN fill them in.
  MQHCONN hconn = MQHC_UNUSABLE_HCONN;
  MQHOBJ hobj = MQHO_UNUSABLE_HOBJ;

  // Connects, then opens. A constructor that throws runs no destructor, so each failure path
  // cleans up on its own before throwing.
  QueueSession(const std::string& qmgr, const std::string& queue, MQLONG options) {
    MQCHAR48 name;
    vexamq::SetField(name, sizeof name, qmgr);
    MQLONG cc = 0, rc = 0;
    MQCONN(name, &hconn, &cc, &rc);
    if (cc == MQCC_FAILED) {
      // Depth and list read a read-only store; a connection registers itself
      // there, so say why it cannot where that is the cause.
      std::string why;
      // Write access to both the queue manager's store and the home directory is checked, and the
      // hint is added only when one is lacking.
      const auto store = vexamq::QueueManagerPath(qmgr), home = vexamq::HomeDir();
      if (access(store.c_str(), W_OK) != 0 || access(home.c_str(), W_OK) != 0)
        why = ": a connection needs write access to " + store.string() + " and " + home.string();
      throw MqError(rc, "cannot connect to queue manager '" + qmgr + "'" + why);
    }
    // Starts from the default object descriptor and sets only the name.
    MQOD od = {MQOD_DEFAULT};
    vexamq::SetField(od.ObjectName, sizeof od.ObjectName, queue);
    MQOPEN(hconn, &od, options, &hobj, &cc, &rc);
    if (cc == MQCC_FAILED) {
      // Saved because MQDISC below overwrites rc.
      const MQLONG reason = rc;
      // Disconnects here because the destructor will not run for a half-built session.
      MQDISC(&hconn, &cc, &rc);
      throw MqError(reason, "cannot open queue '" + queue + "'");
    }
  }
  // Closes the queue before disconnecting. Results are ignored because a destructor cannot report
  // them.
  ~QueueSession() {
    MQLONG cc = 0, rc = 0;
    MQCLOSE(hconn, &hobj, MQCO_NONE, &cc, &rc);
    MQDISC(&hconn, &cc, &rc);
  }
  // A copy would close and disconnect the same handles twice.
  QueueSession(const QueueSession&) = delete;
  QueueSession& operator=(const QueueSession&) = delete;
};

// A get removes messages in units of work of at most this many messages or
// body bytes; each is committed only once its messages are written out.
constexpr int kBatchMessages = 100;
// 1 MiB. The limit is checked after a message is added, so a batch can exceed it by one message,
// and a single 2 MiB message is committed on its own.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// Browses or gets every message through the public calls. A get takes the
// messages under syncpoint and commits them only after their output has been
// written without error; when it cannot be written, they stay on the queue.
int ShowMessages(const std::string& qmgr, const std::string& queue, bool destructive, bool json) {
  // Looking the queue up first turns a missing queue manager or queue into a
  // clear message rather than a bare reason code.
  MQLONG max_length = 0;
  // If the queue is not listed, max_length stays 0. The queue's maximum message length sizes the
  // buffer so any message it accepts fits.
  for (const auto& q : vexamq::admin::ListQueues(qmgr)) {
    if (q.info.name == queue) max_length = q.info.max_msg_length;
  }
  // The depth returned is not used here.
  vexamq::admin::QueueDepth(qmgr, queue);

  // A get needs input access; a browse opens for browsing only.
  QueueSession session(qmgr, queue, destructive ? MQOO_INPUT_SHARED : MQOO_BROWSE);
  MQLONG cc = 0, rc = 0;
  // A buffer as large as the queue's largest message: pages are only touched
  // as far as messages reach.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[static_cast<std::size_t>(max_length) + 1]);
  // count is messages shown, removed is messages committed so far, and damaged is only counted
  // when browsing.
  long long count = 0, removed = 0, damaged = 0;
  int batch = 0;
  std::size_t batch_bytes = 0;
  // Writes out the unit of work's messages and commits it, or backs it out
  // when they cannot be written.
  auto settle = [&] {
    // An empty batch has nothing to write or commit, so no needless MQCMIT is issued.
    if (batch == 0) return;
    try {
      // The flush comes before the commit so a message leaves the queue only once its output is
      // written. removed does not yet include this batch, so the text gives what is truly gone.
      FlushOutput("; " + Messages(removed) + " removed, the rest stay on the queue");
    } catch (const OutputError&) {
      // Backing out returns this batch to the queue. The rethrow keeps the OutputError and its
      // message for main.
      MQBACK(session.hconn, &cc, &rc);
      throw;
    }
    // A commit that fails leaves the batch uncommitted, and the message says how many were shown
    // but not removed.
    MQCMIT(session.hconn, &cc, &rc);
    if (cc == MQCC_FAILED)
      throw MqError(rc, "cannot commit the get: the last " + Messages(batch) + " shown stay on the queue; " +
                            Messages(removed) + " removed before");
    // Only after a successful commit are these messages counted as removed and the batch reset.
    removed += batch;
    batch = 0;
    batch_bytes = 0;
  };
  // Any reason other than running out of messages. It is thrown only after the loop settles, so
  // messages shown before the failure are still committed.
  MQLONG failure = MQRC_NONE;
  // continue runs the increment, so after a damaged first entry, browsing carries on with
  // BROWSE_NEXT.
  for (bool first = true;; first = false) {
    // A fresh descriptor each time, so nothing from the previous message carries into the next
    // call.
    MQMD md = {MQMD_DEFAULT};
    // Version 2 so the descriptor carries the group fields (GroupId, MsgSeqNumber, Offset,
    // MsgFlags, OriginalLength) that kMdFields shows.
    md.Version = MQMD_VERSION_2;
    MQGMO gmo = {MQGMO_DEFAULT};
    // NO_WAIT ends the loop at an empty queue instead of blocking. A get takes messages under
    // syncpoint so they can be backed out, and a browse starts with FIRST and then steps with
    // NEXT.
    gmo.Options = MQGMO_NO_WAIT | MQGMO_ACCEPT_TRUNCATED_MSG |
                  (destructive ? MQGMO_SYNCPOINT : (first ? MQGMO_BROWSE_FIRST : MQGMO_BROWSE_NEXT));
    MQLONG length = 0;
    // Passes max_length + 1, matching the allocation above.
    MQGET(session.hconn, session.hobj, &md, &gmo, max_length + 1, buffer.get(), &length, &cc, &rc);
    if (cc == MQCC_FAILED && rc == MQRC_OBJECT_DAMAGED && !destructive) {
      // Browsing reports a damaged message in its place and moves past it
      // (a get sets it aside).
      ++damaged;
      if (json)
        std::printf("{\"damaged\":true,\"reason\":%d}\n", static_cast<int>(rc));
      else
        std::printf("Message %lld: damaged (reason %d); a get sets it aside\n", count + damaged, static_cast<int>(rc));
      // A failed write stops the browse. The FlushOutput after the loop then throws the error.
      if (std::ferror(stdout)) break;
      continue;
    }
    if (cc == MQCC_FAILED) {
      // MQRC_NO_MSG_AVAILABLE is the normal end of the queue.
      if (rc != MQRC_NO_MSG_AVAILABLE) failure = rc;
      break;
    }
    // The display index is count + damaged, so damaged entries keep their place in the numbering.
    ++count;
    if (json)
      PrintJson(md, buffer.get(), static_cast<std::size_t>(length));
    else
      PrintHuman(static_cast<int>(count + damaged), md, buffer.get(), static_cast<std::size_t>(length));
    // Only a get builds a unit of work; a browse holds nothing to commit.
    if (destructive) {
      ++batch;
      batch_bytes += static_cast<std::size_t>(length);
    }
    // A write that failed is seen at once; there is no point taking more.
    if (std::ferror(stdout)) break;
    // With small messages this commits every 100. A single large message reaching 1 MiB commits at
    // once.
    if (batch >= kBatchMessages || batch_bytes >= kBatchBytes) settle();
  }
  // Commits the last partial batch, or for a browse just flushes so a write failure still turns
  // into an error.
  if (destructive)
    settle();
  else
    FlushOutput();
  // Raised after the output is settled, so earlier messages stay removed and shown.
  if (failure != MQRC_NONE) throw MqError(failure, "get failed");
  // No summary in JSON mode, so standard output stays one JSON object per line.
  if (!json) {
    std::string summary = Messages(count);
    // For example "5 messages, 1 damaged".
    if (damaged > 0) summary += ", " + std::to_string(damaged) + " damaged";
    std::printf("%s\n", summary.c_str());
  }
  return kOk;
}

// Help is looked for in every argument before any parsing, so "--help" works even alongside
// arguments that would fail to parse.
int Run(int argc, char** argv) {
  if (argc < 2) throw UsageError("missing command");
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kMainHelp;
    return kOk;
  }
  // Unknown commands are rejected before their arguments are looked at.
  auto help = kHelp.find(cmd);
  if (help == kHelp.end()) throw UsageError("unknown command '" + cmd + "'");
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << help->second;
      return kOk;
    }
  }
  namespace admin = vexamq::admin;
  if (cmd == "create") {
    Args a = Parse(argc, argv, {"--default", "--if-missing"}, {"--maxumsgs", "--on-disconnect"});
    RequireCount(a, 1, 1);
    RequireName(a.positional[0], "queue manager");
    // Used when --maxumsgs is absent.
    long long max_uncommitted = admin::kDefaultMaxUncommitted;
    if (a.Has("--maxumsgs")) max_uncommitted = Number(a.options["--maxumsgs"], "--maxumsgs", 1, 999999999);
    bool commit_on_disconnect = false;
    if (a.Has("--on-disconnect")) {
      const std::string& v = a.options["--on-disconnect"];
      if (v != "commit" && v != "backout") throw UsageError("--on-disconnect must be commit or backout");
      commit_on_disconnect = v == "commit";
    }
    try {
      admin::CreateQueueManager(a.positional[0], a.Has("--default"), max_uncommitted, commit_on_disconnect);
    } catch (const MqError& e) {
      // --if-missing turns only an already-exists failure into success; every other error still
      // propagates.
      if (e.reason() != MQRC_OBJECT_ALREADY_EXISTS || !a.Has("--if-missing")) throw;
    }
    return kOk;
  }
  // Options left out keep the defaults of QueueInfo.
  if (cmd == "define") {
    Args a =
        Parse(argc, argv, {"--if-missing"}, {"--maxdepth", "--maxmsgl", "--defpsist", "--defprty", "--shareability"});
    RequireCount(a, 2, 2);
    RequireName(a.positional[0], "queue manager");
    RequireName(a.positional[1], "queue");
    vexamq::QueueInfo q;
    q.name = a.positional[1];
    if (a.Has("--maxdepth"))
      q.max_depth = static_cast<MQLONG>(Number(a.options["--maxdepth"], "--maxdepth", 1, admin::kMaxQueueDepth));
    if (a.Has("--maxmsgl"))
      q.max_msg_length = static_cast<MQLONG>(Number(a.options["--maxmsgl"], "--maxmsgl", 0, MQ_MAX_MSG_LENGTH));
    if (a.Has("--defprty")) q.def_priority = static_cast<MQLONG>(Number(a.options["--defprty"], "--defprty", 0, 9));
    if (a.Has("--defpsist")) {
      const std::string& v = a.options["--defpsist"];
      if (v != "yes" && v != "no") throw UsageError("--defpsist must be yes or no");
      q.def_persistence = v == "yes" ? MQPER_PERSISTENT : MQPER_NOT_PERSISTENT;
    }
    if (a.Has("--shareability")) {
      const std::string& v = a.options["--shareability"];
      if (v != "shared" && v != "exclusive") throw UsageError("--shareability must be shared or exclusive");
      q.def_input_open = v == "exclusive" ? MQOO_INPUT_EXCLUSIVE : MQOO_INPUT_SHARED;
    }
    try {
      admin::DefineQueue(a.positional[0], q);
    } catch (const MqError& e) {
      if (e.reason() != MQRC_OBJECT_ALREADY_EXISTS || !a.Has("--if-missing")) throw;
    }
    return kOk;
  }
  if (cmd == "delete") {
    Args a = Parse(argc, argv, {"--force"}, {});
    RequireCount(a, 1, 2);
    RequireName(a.positional[0], "queue manager");
    // Two names delete a queue; one name deletes the queue manager.
    if (a.positional.size() == 2) {
      RequireName(a.positional[1], "queue");
      // --force is rejected here rather than ignored, because it means nothing for a queue.
      if (a.Has("--force")) throw UsageError("--force applies only to deleting a queue manager");
      admin::DeleteQueue(a.positional[0], a.positional[1]);
      return kOk;
    }
    try {
      admin::DeleteQueueManager(a.positional[0], a.Has("--force"));
    } catch (const MqError& e) {
      // Only the in-use failure gets the hint. Its reason is kept, so the exit status stays 4.
      if (e.reason() != MQRC_OBJECT_IN_USE) throw;
      throw MqError(e.reason(), std::string(e.what()) + "; end those applications first, or use --force");
    }
    return kOk;
  }
  if (cmd == "list") {
    // list takes no options, so any "--" argument is an error.
    Args a = Parse(argc, argv, {}, {});
    RequireCount(a, 0, 1);
    if (a.positional.empty()) {
      // " *" marks the default queue manager.
      for (const auto& q : admin::ListQueueManagers()) std::printf("%s%s\n", q.name.c_str(), q.is_default ? " *" : "");
      return kOk;
    }
    RequireName(a.positional[0], "queue manager");
    for (const auto& q : admin::ListQueues(a.positional[0])) {
      // depth and damaged are cast to long long to match %lld.
      std::printf("%-48s depth %lld maxdepth %d maxmsgl %d defpsist %s defprty %d shareability %s damaged %lld\n",
                  q.info.name.c_str(), static_cast<long long>(q.depth), q.info.max_depth, q.info.max_msg_length,
                  q.info.def_persistence == MQPER_PERSISTENT ? "yes" : "no", q.info.def_priority,
                  q.info.def_input_open == MQOO_INPUT_EXCLUSIVE ? "exclusive" : "shared",
                  static_cast<long long>(q.damaged));
    }
    return kOk;
  }
  // Only depth, browse, get and clear reach this point, since kHelp admits no other command. Only
  // browse and get accept --json.
  Args a = Parse(argc, argv,
                 cmd == "browse" || cmd == "get" ? std::set<std::string>{"--json"} : std::set<std::string>{}, {});
  RequireCount(a, 2, 2);
  RequireName(a.positional[0], "queue manager");
  RequireName(a.positional[1], "queue");
  if (cmd == "depth") {
    std::printf("%lld\n", static_cast<long long>(admin::QueueDepth(a.positional[0], a.positional[1])));
    return kOk;
  }
  if (cmd == "clear") {
    std::printf("%lld\n", static_cast<long long>(admin::ClearQueue(a.positional[0], a.positional[1])));
    return kOk;
  }
  // A destructive get for "get"; anything else reaching here is "browse".
  return ShowMessages(a.positional[0], a.positional[1], cmd == "get", a.Has("--json"));
}

}  // namespace

// Runs the command, then maps its outcome to an exit status.
int main(int argc, char** argv) {
  // A reader that goes away (`vexaqm get ... | head -1`) must show as a
  // write error, which get answers by leaving the messages on the queue.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    int status = Run(argc, argv);
    // Flushing here turns a failed write of any command's output into an OutputError, which the
    // std::exception handler answers with exit 4.
    FlushOutput();
    return status;
  } catch (const UsageError& e) {
    std::cerr << "vexaqm: " << e.what() << " (see vexaqm --help)\n";
    return kUsage;
  } catch (const MqError& e) {
    std::cerr << "vexaqm: " << e.what() << " (reason " << e.reason() << ")\n";
    // A reason listed here gets its own exit status; every other reason exits 4.
    switch (e.reason()) {
      case MQRC_Q_MGR_NAME_ERROR:
      case MQRC_UNKNOWN_OBJECT_NAME:
        return kNotFound;
      case MQRC_OBJECT_ALREADY_EXISTS:
        return kExists;
      case MQRC_OBJECT_NAME_ERROR:
        return kUsage;
      default:
        return kFailure;
    }
  } catch (const std::exception& e) {
    std::cerr << "vexaqm: " << e.what() << "\n";
    return kFailure;
  }
}
