// A large AV recording copied from the in-process settop simulator to a local file and back
// through the manager, beside a bare loop that moves the same 8,192-byte packets over the
// same pipes with the same requests and nothing else: no files, no checks beyond the
// is-last flag. Rounds alternate; each direction's figure is the median of its rounds.
//
//   av_bench [megabytes (512)] [rounds (5)] [folder for the local copy]

#include "avlink/UsbMgrCtrl.h"
#include "link/SettopDevice.h"
#include "link/SettopRequests.h"
#include "settop/AvRecordings.h"
#include "settop/SettopSimulator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace revazavu;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr size_t HEADER_BYTES = 4096;
constexpr size_t CAPMT_BYTES = 188;

bool Request(uint32_t code, std::vector<uint8_t> payload = {}) {
    SettopHandle device = OpenSettopDevice();
    return device &&
           device
               .control(IOCTL_SETTOP_REQUEST,
                        MakeTransferRequest(code, uint32_t(payload.size()), payload.data()),
                        payload.empty() ? nullptr : payload.data())
               .ok;
}

// Reads packets of one section until the last.
bool RawReceive(uint32_t code) {
    if (!Request(code, {0, 0}))
        return false;
    SettopHandle pipe = OpenSettopPipe(PIPE_BULK_IN);
    pipe.setTimeouts(AV_PIPE_TIMEOUTS); // the same pipe as the manager's, time-outs and all
    std::vector<uint8_t> packet(PACKET_SIZE);
    for (;;) {
        size_t filled = 0;
        while (filled < packet.size()) {
            IoResult r = pipe.read({packet.data() + filled, packet.size() - filled});
            if (!r.ok)
                return false;
            filled += r.count;
        }
        if (packet[4] == 1)
            return true;
    }
}

// Sends `length` bytes of one section as numbered packets.
bool RawSend(uint32_t code, uint64_t length, const std::vector<uint8_t>& block) {
    if (!Request(code))
        return false;
    SettopHandle pipe = OpenSettopPipe(PIPE_BULK_OUT);
    pipe.setTimeouts(AV_PIPE_TIMEOUTS);
    std::vector<uint8_t> packet(PACKET_SIZE, 0);
    uint16_t number = 0;
    for (uint64_t sent = 0; sent < length; ++number) {
        const auto size = uint16_t(std::min<uint64_t>(PACKET_PAYLOAD, length - sent));
        sent += size;
        packet[0] = 'W';
        packet[2] = uint8_t(number >> 8);
        packet[3] = uint8_t(number);
        packet[4] = sent == length;
        packet[5] = uint8_t(size >> 8);
        packet[6] = uint8_t(size);
        std::memcpy(packet.data() + 8, block.data(), size);
        if (!pipe.write(packet).ok)
            return false;
    }
    return true;
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<AvEvent> end;

    AvCallback callback() {
        return [this](AvEvent kind, int) {
            if (kind == AvEvent::Progress)
                return;
            std::lock_guard lock(mutex);
            end = kind;
            changed.notify_all();
        };
    }
    bool wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return end.has_value(); });
        bool ok = *end == AvEvent::Finished;
        end.reset();
        return ok;
    }
};

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Removes every recording after the first (what a round's downloads left).
void KeepFirstRecording(const fs::path& disk) {
    std::vector<sim::AvRecording> list = sim::AvRecordings(disk).list();
    for (size_t i = 1; i < list.size(); ++i)
        fs::remove_all(list[i].folder);
}

} // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    const uint64_t streamBytes = megabytes << 20;
    // Memory-backed where there is room, so what the disk does meanwhile stays out of the
    // figures: they are about the packets and what the manager does around them.
    const fs::path base =
        ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("revazavu-av-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "settop");
    ::setenv("REVAZAVU_SETTOP_DIR", (dir / "settop").c_str(), 1);

    // The recording on the settop's disk, its stream written a megabyte at a time.
    const fs::path disk = dir / "disk";
    {
        std::vector<uint8_t> none;
        std::optional<fs::path> folder =
            sim::StoreAvRecording(disk, sim::AvHeaderSection("Benchmark", 600, HEADER_BYTES),
                                  std::vector<uint8_t>(CAPMT_BYTES, 0x47), none);
        if (!folder) {
            std::fprintf(stderr, "cannot write the recording under %s\n", disk.c_str());
            return 1;
        }
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + i / 188);
        std::ofstream out(*folder / "stream", std::ios::binary);
        for (uint64_t i = 0; i < megabytes; ++i)
            out.write(block.data(), long(block.size()));
    }

    SimulatorConfig config;
    config.socketPath = (dir / "settop" / "box.sock").string();
    config.diskDir = disk.string();
    config.capacityMb = 1 << 22;
    config.freeMb = 1 << 21;
    SettopSimulator settop(config);
    std::string error;
    if (!settop.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

    CUsbMgrCtrl mgr;
    mgr.Log().setSink(AvLog::Sink::Silent);
    Waiter waiter;
    mgr.SetCallback(waiter.callback());
    // Where the local copy goes (beside the settop's disk unless named).
    const fs::path localDir = argc > 3 ? fs::path(argv[3]) : dir;
    const std::string local =
        (localDir / ("revazavu-av-bench-" + std::to_string(getpid()) + ".kvf")).string();
    const std::vector<uint8_t> block(PACKET_PAYLOAD, 0x5A);
    bool ok = mgr.ReadAvFileList() && waiter.wait() && mgr.GetAvFileCount() == 1;

    const auto rawUpload = [&] {
        return RawReceive(REQ_UPLOAD_HEADER) && RawReceive(REQ_UPLOAD_CAPMT) &&
               RawReceive(REQ_UPLOAD_STREAM);
    };
    const auto managerUpload = [&] { return mgr.UploadAvFile(0, local) && waiter.wait(); };
    const auto rawDownload = [&] {
        return RawSend(REQ_DOWNLOAD_STREAM, streamBytes, block) &&
               RawSend(REQ_DOWNLOAD_HEADER, HEADER_BYTES, block) &&
               RawSend(REQ_DOWNLOAD_CAPMT, CAPMT_BYTES, block);
    };
    const auto managerDownload = [&] { return mgr.DownloadAvFile(local) && waiter.wait(); };
    // Every run is timed from the calling thread, with the work on a thread of its own as
    // the manager's operations are, so both pay the same hand-over between threads.
    const auto timed = [&](const auto& run, std::vector<double>& times) {
        const auto start = Clock::now();
        bool done = false;
        std::thread([&] { done = run(); }).join();
        ok = ok && done;
        times.push_back(Seconds(start));
    };

    std::vector<double> rawUp, mgrUp, rawDown, mgrDown;
    for (int round = 0; ok && round < rounds; ++round) {
        // Which of the pair goes first changes every round, so neither pays for the other's
        // writes still going out to the disk.
        const bool rawFirst = round % 2 == 0;
        fs::remove(local); // the upload never replaces a file
        if (rawFirst)
            timed(rawUpload, rawUp);
        timed(managerUpload, mgrUp);
        if (!rawFirst)
            timed(rawUpload, rawUp);
        if (rawFirst)
            timed(rawDownload, rawDown);
        timed(managerDownload, mgrDown);
        if (!rawFirst)
            timed(rawDownload, rawDown);
        // The settop files what arrived when it is next asked; then the copies go.
        ok = ok && mgr.ReadAvFileList() && waiter.wait() && mgr.GetAvFileCount() == 3;
        KeepFirstRecording(disk);
        if (!ok)
            std::fprintf(stderr, "round %d failed: %s\n", round, mgr.LastFailure().c_str());
    }
    settop.stop();
    fs::remove(local);
    fs::remove_all(dir);
    if (!ok)
        return 1;

    const double mb = double(megabytes);
    const double up = Median(rawUp) / Median(mgrUp);
    const double down = Median(rawDown) / Median(mgrDown);
    std::printf("AV recording of %llu MB (stream), 8,192-byte packets, socket transport, "
                "median of %d rounds\n",
                static_cast<unsigned long long>(megabytes), rounds);
    std::printf("upload   raw loop %8.1f MB/s   manager %8.1f MB/s   ratio %.3f\n",
                mb / Median(rawUp), mb / Median(mgrUp), up);
    std::printf("download raw loop %8.1f MB/s   manager %8.1f MB/s   ratio %.3f\n",
                mb / Median(rawDown), mb / Median(mgrDown), down);
    std::printf("av_vs_raw_ratio=%.3f\n", std::min(up, down));
    return 0;
}
