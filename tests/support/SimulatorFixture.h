#pragma once
// A test with a settop: the simulator in this process on a socket in a temporary folder,
// the download members of a window, and the settop event reader running, connected.

#include "RecordingUi.h"
#include "TempDir.h"
#include "jobs/DownloaderState.h"
#include "settop/SettopSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace revazavu::test {

bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(10));
std::vector<uint8_t> Pattern(size_t n, uint8_t seed);
std::vector<uint8_t> ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

class SimulatorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes `bytes` to a file in the test folder and returns its path.
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes);
    // Waits for the download worker to end and returns the end state it left (consumed).
    int32_t waitForJobEnd();

    virtual void configure(SimulatorConfig& /*config*/) {}

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir / "settop").string()};
    std::unique_ptr<SettopSimulator> sim;
    RecordingUi ui;
    DownloaderState state;
};

} // namespace revazavu::test
