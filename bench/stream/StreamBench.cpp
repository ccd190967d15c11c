// Throughput of a file stream through the streaming worker against the in-process settop
// simulator over the socket transport, beside a bare loop doing only the transport
// operations the protocol demands (per chunk one data request and one 4,096-byte pipe write;
// one acknowledgement read per 65,536 bytes).

#include "jobs/ChunkDescriptor.h"
#include "jobs/ControlRequests.h"
#include "jobs/DownloadHeader.h"
#include "jobs/LinkMonitor.h"
#include "jobs/SettopEventReader.h"
#include "jobs/StreamWorker.h"
#include "link/SettopDevice.h"
#include "settop/SettopSimulator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace revazavu;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Drops every progress and status update; only messages reach stderr, so a failing round still
// says why.
class QuietUi : public DownloaderUi {
public:
    void setStatusText(const std::string&) override {}
    void refreshDisplay() override {}
    void setProgress(int) override {}
    void setProgressText(const std::string&) override {}
    void showMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void setDownloadCaption(const std::string&) override {}
    void setDownloadEnabled(bool) override {}
    void setTreeEnabled(bool) override {}
};

// Announces a stream of length bytes with a fixed type code before either run; true only when the
// control transfer moves the whole HEADER_SIZE block.
bool SendDemoHeader(DownloaderUi& ui, uint32_t length) {
    DownloadHeader h;
    h.totalLength = length;
    h.typeCode = {7, 1, 1, 0};
    HeaderBlock block;
    BuildHeaderBlock(h, block);
    return RequestTransfer(ui, REQ_HEADER, HEADER_SIZE, block.data()) == HEADER_SIZE;
}

// One timed stream; ok stays false on any early return, and main keeps only runs with ok set.
struct Run {
    double seconds = 0;
    double ackSeconds = 0;
    bool ok = false;
};

Run RawLoop(DownloaderUi& ui, uint32_t length) {
    Run run;
    if (!SendDemoHeader(ui, length))
        return run;
    SettopHandle pipe = OpenSettopPipe(PIPE_BULK_OUT);
    SettopHandle device = OpenSettopDevice();
    SettopHandle messages = OpenSettopPipe(PIPE_MESSAGES);
    if (!pipe || !device || !messages)
        return run;
    messages.setTimeouts({1000, 4000, 4000});
    std::vector<uint8_t> chunk(MAX_CHUNK, 0x5A);
    std::array<uint8_t, 8> ack{};
    Clock::duration ackTime{};
    const auto start = Clock::now();
    // Each pass sends one data request describing the chunk's size, then the chunk; the last one
    // may be short. With length 70,000: after 16 chunks sent is 65,536 and an acknowledgement is
    // read; then 4,096 and 368 bytes reach 70,000, and the end test reads the second.
    for (uint32_t sent = 0; sent < length;) {
        const uint32_t n = std::min(length - sent, MAX_CHUNK);
        auto descriptor = ChunkDescriptor{static_cast<uint16_t>(n)}.bytes();
        if (!device
                 .control(IOCTL_SETTOP_REQUEST, MakeTransferRequest(REQ_DATA, 6, descriptor.data()),
                          descriptor.data())
                 .ok)
            return run;
        if (!pipe.write({chunk.data(), n}).ok)
            return run;
        sent += n;
        if (sent % ACK_INTERVAL == 0 || sent == length) {
            const auto waitStart = Clock::now();
            // An acknowledgement must be eight bytes with 1 at index 4, or the run fails; only
            // this wait counts towards ackSeconds.
            if (messages.read(ack).count != 8 || ack[4] != 1)
                return run;
            ackTime += Clock::now() - waitStart;
        }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ackSeconds = std::chrono::duration<double>(ackTime).count();
    run.ok = true;
    return run;
}

// The same stream through the real worker, reading the file at path; the worker's thread is
// started and joined, so the timing spans its whole life.
Run JobRun(DownloaderUi& ui, DownloadContext& context, const std::string& path, uint32_t length) {
    Run run;
    if (!SendDemoHeader(ui, length))
        return run;
    WorkerParams download;
    download.owner = &context;
    download.length = length;
    download.firstPath = path;
    download.dataRequestCode = REQ_DATA;
    LinkMonitor& monitor = context.monitor;
    monitor.jobKind = JOB_DEMO;
    // The monitor's acknowledgement wait accumulates across rounds, so only the difference from
    // this snapshot belongs to this run.
    const auto waitedBefore = monitor.ack.totalWait();
    const auto start = Clock::now();
    StartStreamWorker(download);
    download.thread.join();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ackSeconds = std::chrono::duration<double>(monitor.ack.totalWait() - waitedBefore).count();
    // Success is the monitor reaching ST_DONE; the state is then put back to idle so the next
    // round starts as this one did.
    run.ok = monitor.linkState == ST_DONE;
    monitor.jobKind = JOB_NONE;
    monitor.linkState = ST_IDLE;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    // Arguments are megabytes (default 256) and rounds (default 3); the length in bytes is
    // megabytes times 2^20, e.g. 256 gives 268,435,456.
    const uint32_t megabytes = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const uint32_t length = megabytes << 20;
    const fs::path dir =
        fs::temp_directory_path() / ("revazavu-bench-" + std::to_string(::getpid()));
    // The settop folder is created and named in REVAZAVU_SETTOP_DIR before the simulator starts or
    // any handle is opened; config.socketPath lies inside it.
    fs::create_directories(dir / "settop");
    ::setenv("REVAZAVU_SETTOP_DIR", (dir / "settop").c_str(), 1);

    const std::string path = (dir / "stream.bin").string();
    {
        // Scoped so the stream is closed and flushed before the worker reads the file, which holds
        // megabytes blocks of 1 MiB of 0x3C.
        std::vector<char> block(1 << 20, 0x3C);
        std::ofstream out(path, std::ios::binary);
        for (uint32_t i = 0; i < megabytes; ++i)
            out.write(block.data(), static_cast<long>(block.size()));
    }

    SimulatorConfig config;
    config.socketPath = (dir / "settop" / "box.sock").string();
    config.diskDir = (dir / "disk").string();
    // 1,048,576 MB capacity and 524,288 MB free, both above the 4,096 MB a 32-bit byte length can
    // describe.
    config.capacityMb = 1 << 20;
    config.freeMb = 1 << 19;
    SettopSimulator sim(config);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    QuietUi ui;
    DownloadContext context;
    context.ui = &ui;

    // Rounds alternate so that both see the same machine; the best round of each counts,
    // which filters out other processes taking the CPU.
    Run raw, job;
    for (int round = 0; round < rounds; ++round) {
        const Run r = RawLoop(ui, length);
        // The worker needs the event reader for its acknowledgements; the bare loop reads
        // them itself, so the reader only runs for the worker's round.
        WorkerParams reader;
        // Started fresh each round and stopped again after the worker's run.
        StartSettopEventReader(reader, context);
        LinkMonitor& monitor = context.monitor;
        // Waits without limit for the reader to report the link connected, then sets it idle, the
        // state JobRun also leaves behind.
        while (monitor.linkState != ST_CONNECTED)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        monitor.linkState = ST_IDLE;
        const Run j = JobRun(ui, context, path, length);
        reader.stopAndJoin();
        if (!r.ok || !j.ok) {
            std::fprintf(stderr, "stream failed in round %d (raw %d, job %d)\n", round, r.ok, j.ok);
            sim.stop();
            fs::remove_all(dir);
            return 1;
        }
        // A default Run has ok false, so the first round always replaces it; later rounds only
        // when faster.
        if (!raw.ok || r.seconds < raw.seconds)
            raw = r;
        if (!job.ok || j.seconds < job.seconds)
            job = j;
    }
    sim.stop();
    fs::remove_all(dir);
    // Rates are MiB per second; the ratio printed below is under 1 when the worker is slower than
    // the bare loop.
    const double rawRate = megabytes / raw.seconds;
    const double jobRate = megabytes / job.seconds;
    std::printf("stream of %u MB, acknowledged kind, 4,096-byte chunks, socket transport, "
                "best of %d rounds\n",
                megabytes, rounds);
    std::printf("raw transport loop: %8.1f MB/s  (%.2f s, %4.1f %% waiting for acknowledgements)\n",
                rawRate, raw.seconds, 100.0 * raw.ackSeconds / raw.seconds);
    std::printf("streaming worker:   %8.1f MB/s  (%.2f s, %4.1f %% waiting for acknowledgements)\n",
                jobRate, job.seconds, 100.0 * job.ackSeconds / job.seconds);
    std::printf("stream_vs_raw_ratio=%.3f\n", jobRate / rawRate);
    return 0;
}
