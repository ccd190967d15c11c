/*
 * Provides helpers for the settop tests, and the fixture that runs a simulator and the settop
 * event reader for each test. SetUp lets a subclass change the config, starts the simulator on the
 * test port, hands the RecordingUi to the shared state, and waits until the reader reports a
 * connection. TearDown stops the download worker, then the simulator, then the reader, so no
 * thread is left waiting on a settop that has gone. waitForJobEnd reads the link state and resets
 * it to idle.
 */
#include "SimulatorFixture.h"

#include "UsbPort.h"
#include "jobs/LinkMonitor.h"
#include "jobs/SettopEventReader.h"

#include <fstream>
#include <thread>

namespace revazavu::test {

using namespace std::chrono_literals;

// Checks the condition every 5 ms, and always at least once. It returns false only when the
// deadline has passed without the condition holding.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The same seed always gives the same bytes, so a test can build the expected data again for
// comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that is missing or cannot be read gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

void SimulatorFixture::SetUp() {
    std::filesystem::create_directories(dir / "settop");
    SimulatorConfig config;
    config.socketPath = (dir / "settop" / "box.sock").string();
    config.diskDir = (dir / "disk").string();
    // Lets a subclass change the simulator's settings before it starts.
    configure(config);
    // Under the virtual USB settop's runner every request goes through libusb.
    std::string error;
    sim = StartOnTestPort(config, &error);
    ASSERT_TRUE(sim) << error;
    state.context.ui = &ui;
    StartSettopEventReader(state.readerSlot, state.context);
    ASSERT_TRUE(WaitFor([&] { return monitor.linkState == ST_CONNECTED; }));
    // Resetting the state to idle after the connection means the next waitForJobEnd sees only the
    // state the job leaves.
    monitor.linkState = ST_IDLE;
}

void SimulatorFixture::TearDown() {
    state.downloadSlot.stopAndJoin();
    sim->stop(); // ends the reader's pending read at once
    state.readerSlot.stopAndJoin();
}

std::string SimulatorFixture::file(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(dir / name, bytes);
    return (dir / name).string();
}

int32_t SimulatorFixture::waitForJobEnd() {
    WorkerParams& slot = state.downloadSlot;
    // Waits up to 60 seconds for the worker to mark itself ended. The thread is joined only after
    // that.
    EXPECT_TRUE(WaitFor([&] { return slot.threadEnded.load(); }, 60s));
    if (slot.thread.joinable())
        slot.thread.join();
    // exchange returns the end state and resets it to idle in one step, so a later wait does not
    // see the same end again.
    return monitor.linkState.exchange(ST_IDLE);
}

} // namespace revazavu::test
