// Replays inputs through the fuzz harnesses outside libFuzzer, so that the
// ordinary sanitized build runs the inputs that once found a fault:
//   fuzz-replay HARNESS INPUT...     each INPUT a file, or a folder whose
//                                    files (sorted, hidden ones skipped) are
//                                    each replayed once
// Exits 0 when every input ran through; otherwise names the input that
// failed on standard error (a crash, a sanitizer report, the harness's own
// abort) and exits non-zero.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#define TOV_REPLAY_HARNESS(name) extern "C" int ReplayEntry_##name(const uint8_t* data, size_t size);
#include "fuzz_replay_harnesses.inc"
#undef TOV_REPLAY_HARNESS

// The sanitizers' hook run just before they end the process on a report
// (absent in a build without them).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

struct Harness {
    std::string_view name;
    int (*entry)(const uint8_t* data, size_t size);
};

constexpr Harness kHarnesses[] = {
#define TOV_REPLAY_HARNESS(name) {#name, ReplayEntry_##name},
#include "fuzz_replay_harnesses.inc"
#undef TOV_REPLAY_HARNESS
};

// The line that names the input being replayed, written when the process
// dies on it; made before the run, so the dying path only writes it.
std::string failureNote;

void NoteFailure() {
    if (!failureNote.empty()) {
        const ssize_t ignored = write(STDERR_FILENO, failureNote.data(), failureNote.size());
        (void)ignored;
    }
}

void OnAbort(int signal) {
    NoteFailure();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const Harness* FindHarness(std::string_view name) {
    for (const Harness& h : kHarnesses)
        if (h.name == name) return &h;
    return nullptr;
}

// The files an argument names: itself, or a folder's visible files sorted.
bool CollectInputs(const std::filesystem::path& arg, std::vector<std::filesystem::path>& inputs) {
    std::error_code ec;
    if (!std::filesystem::is_directory(arg, ec)) {
        inputs.push_back(arg);
        return true;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "fuzz-replay: %s: %s\n", arg.c_str(), ec ? ec.message().c_str() : "no inputs in the folder");
        return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

bool ReadInput(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    const Harness* harness = argc >= 3 ? FindHarness(argv[1]) : nullptr;
    if (!harness) {
        std::fprintf(stderr, "usage: fuzz-replay HARNESS INPUT...  (HARNESS one of:");
        for (const Harness& h : kHarnesses) std::fprintf(stderr, " %.*s", int(h.name.size()), h.name.data());
        std::fprintf(stderr, ")\n");
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i)
        if (!CollectInputs(argv[i], inputs)) return 2;

    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(NoteFailure);
    std::signal(SIGABRT, OnAbort);
    for (const std::filesystem::path& path : inputs) {
        std::vector<uint8_t> bytes;
        if (!ReadInput(path, bytes)) {
            std::fprintf(stderr, "fuzz-replay: cannot read %s\n", path.c_str());
            return 1;
        }
        failureNote = "fuzz-replay: " + std::string(harness->name) + " FAILED on " + path.string() + "\n";
        std::fprintf(stderr, "fuzz-replay: %s: %s (%zu bytes)\n", argv[1], path.c_str(), bytes.size());
        // A heap block of exactly the input's size, as libFuzzer passes it,
        // so that a read past its end is a sanitizer report.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        if (harness->entry(exact.get(), bytes.size()) != 0) {
            NoteFailure();
            return 1;
        }
    }
    failureNote.clear();
    std::fprintf(stderr, "fuzz-replay: %s: %zu inputs replayed\n", argv[1], inputs.size());
    return 0;
}
