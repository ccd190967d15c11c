/*
 * Implements the shared AV test support. AvEvents gathers the manager's callback events under a
 * mutex and hands the test thread each operation's end in turn. AvSimTest starts an in-process
 * settop simulator in SetUp and wires the manager's log and callback to the fixture. In TearDown
 * it waits for any running operation before stopping the simulator. Tests begin an operation
 * through run, which then waits for its Finished or Failed event.
 */
#include "AvTestSupport.h"

#include <chrono>

namespace revazavu::avtest {

AvCallback AvEvents::callback() {
    return [this](AvEvent kind, int value) {
        // The hook runs before the lock is taken, so it may call into the manager without holding
        // m_mutex.
        if (onEvent)
            onEvent(kind, value);
        std::lock_guard lock(m_mutex);
        if (kind == AvEvent::Progress)
            m_progress.push_back(value);
        else
            m_ends.push_back(kind);
        m_changed.notify_all();
    };
}

std::optional<AvEvent> AvEvents::waitEnd(int seconds) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::seconds(seconds),
                            [&] { return m_ends.size() > m_taken; }))
        return std::nullopt;
    // m_taken counts the ends already handed out, so two operations in a row each get their own
    // end; a timeout leaves it unchanged.
    return m_ends[m_taken++];
}

std::vector<int> AvEvents::progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void AvSimTest::SetUp() {
    std::filesystem::create_directories(dir.path() / "settop");
    SimulatorConfig config;
    config.socketPath = (dir.path() / "settop" / "box.sock").string();
    config.diskDir = disk().string();
    configure(config);
    sim = std::make_unique<SettopSimulator>(config);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    // The worker thread writes log lines too, so appends happen under m_logMutex.
    mgr.Log().setWriter([this](std::string_view text) {
        std::lock_guard lock(m_logMutex);
        m_log.append(text);
    });
    mgr.SetCallback(events.callback());
}

void AvSimTest::TearDown() {
    // An operation a failed test left running ends before the settop goes.
    for (int i = 0; i < 600 && mgr.Operation() != AvOperation::None; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The wait above allows at most 600 × 100 ms = 60 s before the simulator stops regardless.
    sim->stop();
}

std::filesystem::path AvSimTest::seed(const std::vector<uint8_t>& header,
                                      const std::vector<uint8_t>& capmt,
                                      const std::vector<uint8_t>& stream) {
    std::optional<std::filesystem::path> folder =
        sim::StoreAvRecording(disk(), header, capmt, stream);
    EXPECT_TRUE(folder.has_value());
    return folder.value_or(std::filesystem::path());
}

std::optional<AvEvent> AvSimTest::run(const std::function<bool()>& start) {
    // A refused start sends no end event, so there is nothing to wait for.
    if (!start())
        return std::nullopt;
    return events.waitEnd();
}

bool AvSimTest::readList() {
    return run([&] { return mgr.ReadAvFileList(); }) == AvEvent::Finished;
}

std::string AvSimTest::logText() const {
    std::lock_guard lock(m_logMutex);
    return m_log;
}

} // namespace revazavu::avtest
