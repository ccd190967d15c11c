#pragma once
// The download engine's front end in a test: records what the user would see, keeps the
// steps the engine asks to run later, and drives the engine as a status timer would.

#include "RecordingUi.h"
#include "engine/DownloadEngine.h"
#include "engine/LaterSteps.h"

#include <chrono>
#include <functional>
#include <vector>

namespace revazavu::test {

class EngineTestHost : public EngineHost {
public:
    // DownloaderUi: recorded (RecordingUi is its own port; forward to it).
    void setStatusText(const std::string& text) override { recorded.setStatusText(text); }
    void refreshDisplay() override {}
    void setProgress(int) override {}
    void setProgressText(const std::string&) override {}
    void showMessage(const std::string& text) override { recorded.showMessage(text); }
    void setDownloadCaption(const std::string& c) override { recorded.setDownloadCaption(c); }
    void setDownloadEnabled(bool e) override { recorded.setDownloadEnabled(e); }
    void setTreeEnabled(bool e) override { recorded.setTreeEnabled(e); }

    // EngineHost
    // Any thread; the step runs in drive().
    void runAfter(std::chrono::milliseconds delay, std::function<void()> step) override;
    bool collectInputs() override { return true; }
    void batchStarted() override { ++batchesStarted; }
    void fileTakenUp(const FileDescription& file) override { takenUp.push_back(file.path); }
    void statusRead() override {}
    void batchEnded(const BatchSummary& summary) override { ended.push_back(summary); }

    // Ticks the engine every 20 ms and runs the steps that are due, until `done` holds or
    // `limit` has passed; false on time-out.
    bool drive(DownloadEngine& engine, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

    RecordingUi recorded;
    std::vector<std::string> takenUp;
    std::vector<BatchSummary> ended;
    int batchesStarted = 0;

private:
    LaterSteps m_later;
};

} // namespace revazavu::test
