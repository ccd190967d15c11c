#pragma once
// What the AV tests share: a settop simulator in this process on a socket in a temporary
// folder, one manager talking to it over the socket transport, the manager's callback
// events and its diagnostic output caught for inspection.

#include "SimulatorFixture.h"
#include "TempDir.h"
#include "avlink/UsbMgrCtrl.h"
#include "settop/AvRecordings.h"
#include "settop/SettopSimulator.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace revazavu::avtest {

using test::ScopedEnv;
using test::TempDir;

// Bytes that differ from position to position, and whole files: the shared test support's.
using test::Pattern;
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    return test::ReadFile(path);
}
inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    test::WriteFile(path, bytes);
}

// The callback's events, and a hook that runs on the worker with each.
class AvEvents {
public:
    AvCallback callback();
    // Waits for the end of the running operation: Finished or Failed.
    std::optional<AvEvent> waitEnd(int seconds = 60);
    std::vector<int> progress() const;
    std::function<void(AvEvent, int)> onEvent;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<AvEvent> m_ends;
    std::vector<int> m_progress;
    size_t m_taken = 0;
};

class AvSimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void configure(SimulatorConfig& /*config*/) {}

    std::filesystem::path disk() const { return dir.path() / "disk"; }
    // Stores a recording on the settop's disk; its folder.
    std::filesystem::path seed(const std::vector<uint8_t>& header,
                               const std::vector<uint8_t>& capmt,
                               const std::vector<uint8_t>& stream);
    // Starts with `start`, then waits for the operation's end.
    std::optional<AvEvent> run(const std::function<bool()>& start);
    bool readList();
    std::string logText() const;

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir.path() / "settop").string()};
    std::unique_ptr<SettopSimulator> sim;

private:
    // Before the manager: its worker may still write a line after the last event.
    mutable std::mutex m_logMutex;
    std::string m_log;

protected:
    AvEvents events;
    CUsbMgrCtrl mgr;
};

} // namespace revazavu::avtest
