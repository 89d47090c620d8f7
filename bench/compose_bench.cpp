// Composition speed inside the process: scripts whose one data section holds
// 64 MiB of hexadecimal text, 64 MiB of plain text, or a reference to a
// 64 MiB file, all in lines of 64 characters, read by the script reader from
// a fresh start up to the put. Reports the script's (or file's) text bytes per
// second and the process's peak resident memory; run one benchmark per
// process (--benchmark_filter) for a peak that belongs to it alone.
// bench/compose.sh compares the whole program with xxd -r -p.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/run_context.h"
#include "compose/arena.h"
#include "run/entry.h"
#include "run/reader.h"

namespace {

constexpr std::size_t kLineChars = 64;
constexpr std::size_t kTextBytes = std::size_t{64} << 20;  // text in the data section or the file

struct Inputs {
  std::string dir;
  std::string hexScript;      // 64 MiB of hex digits, a 32 MiB message
  std::string plainScript;    // 64 MiB of text, a 64 MiB message
  std::string includeScript;  // one record naming a 64 MiB file
  std::string includedFile;
};

// Deterministic printable text: hex digits, or letters and digits.
void WriteLines(std::FILE* out, bool hex) {
  static const char kHexDigits[] = "0123456789abcdef";
  static const char kPlain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  char line[kLineChars + 1];
  line[kLineChars] = '\n';
  for (std::size_t written = 0; written < kTextBytes; written += kLineChars) {
    for (std::size_t i = 0; i < kLineChars; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      line[i] = hex ? kHexDigits[state & 15] : kPlain[state & 63];
    }
    std::fwrite(line, 1, sizeof line, out);
  }
}

std::string Header(std::size_t messageLength) {
  return "OPTIONS\nMESSAGELENGTH " + std::to_string(messageLength) + "\nTESTSTART\nMQMD\nSTARTDATA\n";
}

const Inputs& MakeInputs() {
  static const Inputs inputs = [] {
    Inputs made;
    std::string pattern = "/tmp/vexa_compose_bench_XXXXXX";
    made.dir = mkdtemp(pattern.data());
    made.hexScript = made.dir + "/hex.script";
    made.plainScript = made.dir + "/plain.script";
    made.includeScript = made.dir + "/include.script";
    made.includedFile = made.dir + "/included.txt";

    std::FILE* out = std::fopen(made.hexScript.c_str(), "wb");
    std::fputs((Header(kTextBytes / 2) + "\x01\n").c_str(), out);  // the hex span spans every line
    WriteLines(out, true);
    std::fputs("\x01\nENDDATA\nTESTEND\n", out);
    std::fclose(out);

    out = std::fopen(made.plainScript.c_str(), "wb");
    std::fputs(Header(kTextBytes).c_str(), out);
    WriteLines(out, false);
    std::fputs("ENDDATA\nTESTEND\n", out);
    std::fclose(out);

    out = std::fopen(made.includedFile.c_str(), "wb");
    WriteLines(out, false);
    std::fclose(out);

    out = std::fopen(made.includeScript.c_str(), "wb");
    std::fputs((Header(kTextBytes) + "\x03" + made.includedFile + "\x03\nENDDATA\nTESTEND\n").c_str(), out);
    std::fclose(out);
    return made;
  }();
  return inputs;
}

void ThrowRunEnded(int status) { throw vexa::RunEnded{status}; }

// Reads the script from a fresh start, as the program does, without the put.
void Compose(benchmark::State& state, const std::string& script, std::int32_t expectedLength) {
  vexa::SetProcessEnd(ThrowRunEnded);
  for (auto _ : state) {
    vexa::run.input = nullptr;
    vexa::ResetRunState(vexa::kPutMode);
    std::FILE* input = std::fopen(script.c_str(), "rb");
    vexa::run.input = input;
    try {
      vexa::ReadScript(vexa::kPutMode);
    } catch (const vexa::RunEnded&) {
      state.SkipWithError("the script ended the run");
    }
    std::fclose(input);
    vexa::run.input = nullptr;
    if (vexa::composition.writePosition != expectedLength) state.SkipWithError("the message has the wrong length");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTextBytes));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["message_MiB"] = static_cast<double>(expectedLength) / (1024.0 * 1024.0);
}

void BM_ComposeHex(benchmark::State& state) {
  Compose(state, MakeInputs().hexScript, static_cast<std::int32_t>(kTextBytes / 2));
}
void BM_ComposePlain(benchmark::State& state) {
  Compose(state, MakeInputs().plainScript, static_cast<std::int32_t>(kTextBytes));
}
void BM_ComposeIncluded(benchmark::State& state) {
  Compose(state, MakeInputs().includeScript, static_cast<std::int32_t>(kTextBytes));
}

BENCHMARK(BM_ComposeHex)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComposePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComposeIncluded)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MakeInputs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Inputs& inputs = MakeInputs();
  for (const std::string* path :
       {&inputs.hexScript, &inputs.plainScript, &inputs.includeScript, &inputs.includedFile}) {
    std::remove(path->c_str());
  }
  rmdir(inputs.dir.c_str());
  return 0;
}
