// Whole-file slice checksum against GNU cksum (the same polynomial, with carry-less
// multiplication) on one 1 GiB file in a temporary folder: each round runs both as whole
// processes, one after the other, and the last line is the median of the rounds' time ratios,
// ours over cksum's. The file is read once by each before timing, so both read from the cache.
//
//   checksum_bench [--bytes N] [--rounds N]
//   checksum_bench --checksum FILE   (the timed process: prints the slice checksum)

#include "jobs/Checksum.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WriteRandomFile(const fs::path& path, uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::vector<uint64_t> block(1 << 17); // 1 MiB
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint64_t done = 0; done < bytes && out;) {
        for (uint64_t& word : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        const uint64_t n = std::min<uint64_t>(bytes - done, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
    return static_cast<bool>(out);
}

// Seconds the program takes from start to exit, its output thrown away; negative on failure.
double TimeProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int ChecksumOne(const char* path) {
    std::string error;
    const auto sum = revazavu::SliceChecksumOfFile(path, &error);
    if (!sum) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%08x\n", *sum);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--checksum") == 0)
        return ChecksumOne(argv[2]);
    uint64_t bytes = uint64_t{1} << 30;
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--bytes") == 0)
            bytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    std::error_code ec;
    const fs::path dir =
        fs::temp_directory_path() / ("checksum_bench." + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
    const fs::path file = dir / "data.bin";
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dir};
    if (ec || !WriteRandomFile(file, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> ours = {self, "--checksum", file.string()};
    const std::vector<std::string> cksum = {"cksum", file.string()};
    if (TimeProcess(ours) < 0 || TimeProcess(cksum) < 0) {
        std::fprintf(stderr, "a checksum process failed\n");
        return 1;
    }
    std::vector<double> oursTimes, cksumTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first so neither always meets the other's leftovers.
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = TimeProcess(ours);
            b = TimeProcess(cksum);
        } else {
            b = TimeProcess(cksum);
            a = TimeProcess(ours);
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a checksum process failed\n");
            return 1;
        }
        oursTimes.push_back(a);
        cksumTimes.push_back(b);
        ratios.push_back(a / b);
    }
    const char* method = revazavu::AvailableCrcMethods().front() == revazavu::CrcMethod::Folding
                             ? "folding"
                             : "slicing";
    std::printf("file_bytes=%llu\n", static_cast<unsigned long long>(bytes));
    std::printf("method=%s\n", method);
    std::printf("ours_median_s=%.3f\n", Median(oursTimes));
    std::printf("cksum_median_s=%.3f\n", Median(cksumTimes));
    std::printf("checksum_vs_cksum_ratio=%.3f\n", Median(ratios));
    return 0;
}
