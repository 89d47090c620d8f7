// The queue manager home that every test process of this suite works in.
#include "queue_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "process_util.h"

namespace vexa::testing {
namespace {

// Runs the administration program with the given arguments and hands back its result, so callers
// can check `status` and, for `get`, parse `output`.
ProcessResult Admin(const std::vector<std::string>& args) { return RunProgram(BinaryPath("vexaqm"), args, "", false); }

// Registered as a global environment: its `SetUp` runs once before the first test of the process
// and its `TearDown` once after the last.
class QueueEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // `mkdtemp` overwrites the trailing XXXXXX of this buffer in place, so `pattern` names the
    // folder it made; on failure it returns nullptr and the environment throws.
    std::string pattern = std::filesystem::temp_directory_path() / "vexaput-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    home_ = pattern;
    // Overwrite flag 1 replaces any home already set, and this is set before the administration
    // commands below run.
    setenv("VEXAMQ_HOME", home_.c_str(), 1);
    // The queue manager is made the default, then Q1 and SMALL are defined on it; any nonzero
    // status stops `SetUp` through the assertion.
    ASSERT_EQ(Admin({"create", kTestQueueManager, "--default"}).status, 0);
    ASSERT_EQ(Admin({"define", kTestQueueManager, kTestQueue}).status, 0);
    // SMALL gets depth 2 and maximum message length 100, so tests can fill it or overflow it with
    // little data.
    ASSERT_EQ(Admin({"define", kTestQueueManager, kSmallQueue, "--maxdepth", "2", "--maxmsgl", "100"}).status, 0);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload reports a failed removal through `ignored` instead of throwing
    // during teardown.
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::string home_;
};

// `AddGlobalTestEnvironment` takes ownership of the environment, so it is never deleted here; the
// constant only makes the call happen at static initialisation.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QueueEnvironment);

// The string value of "key" in one line of JSON (no escapes in hex values).
std::string JsonString(const std::string& line, const std::string& key) {
  // With key `body_hex` the marker is `"body_hex":`; the value is taken from the next quote after
  // the marker up to the one after it. A line without the key gives an empty string.
  const std::string marker = "\"" + key + "\":";
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  at = line.find('"', at + marker.size());
  const std::size_t end = line.find('"', at + 1);
  return line.substr(at + 1, end - at - 1);
}

}  // namespace

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Digits are taken in pairs, and `i + 1 < size` drops an odd last digit; "ff0a" gives bytes 0xFF
  // and 0x0A. `std::stoi` throws on text it cannot read as hexadecimal.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<GotMessage> TakeMessages(const std::string& queue) {
  // `get --json` prints one message per line; its status is not checked, so a failed command
  // yields an empty vector.
  const ProcessResult result = Admin({"get", kTestQueueManager, queue, "--json"});
  std::vector<GotMessage> messages;
  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    // A last line without a line end still counts: `end` becomes the size, and `start = end + 1`
    // then passes the size and ends the loop.
    if (end == std::string::npos) end = result.output.size();
    const std::string line = result.output.substr(start, end - start);
    // Blank lines, such as the one after a final line feed, produce no message.
    if (!line.empty())
      messages.push_back({FromHex(JsonString(line, "mqmd_hex")), FromHex(JsonString(line, "body_hex"))});
    start = end + 1;
  }
  return messages;
}

}  // namespace vexa::testing
