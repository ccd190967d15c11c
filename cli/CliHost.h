#pragma once
// The download engine's front end on a terminal: messages go to standard error (naming the
// file they are about), progress becomes one line there when it is a terminal, and the loop
// ticks the engine the way the window's status timer does until the batch has ended or the
// user pressed Ctrl-C.

#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "engine/DownloadEngine.h"
#include "engine/LaterSteps.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace revazavu::cli {

// What the user chose on the command line, copied into the engine's inputs.
struct SendChoices {
    int targetIndex = 0; // "FAV 1" / index 1
    bool background = false;
    bool padding = false;
    bool quiet = false;
};

class CliHost : public EngineHost {
public:
    CliHost(SendChoices choices, Interrupt& interrupt);

    // Finds the settop, starts the event reader and reads the status block; false after
    // saying why on standard error.
    bool connect(DownloadEngine& engine);
    // Ticks `engine` until the batch (or single job) ends; empty when Ctrl-C came first (the
    // engine is then shut down and the user told).
    std::optional<BatchSummary> run(DownloadEngine& engine);
    // A message was shown: something was refused or failed.
    bool complained() const { return m_complained; }

    // DownloaderUi (any thread)
    void setStatusText(const std::string&) override {}
    void refreshDisplay() override {}
    void setProgress(int) override {} // the engine's meter has the bytes
    void setProgressText(const std::string&) override {}
    void showMessage(const std::string& text) override;
    void setDownloadCaption(const std::string&) override {}
    void setDownloadEnabled(bool) override {}
    void setTreeEnabled(bool) override {}

    // EngineHost (this thread; runAfter any thread)
    void runAfter(std::chrono::milliseconds delay, std::function<void()> step) override;
    bool collectInputs() override;
    void batchStarted() override {}
    void fileTakenUp(const FileDescription& file) override;
    void statusRead() override {}
    void batchEnded(const BatchSummary& summary) override { m_summary = summary; }

private:
    SendChoices m_choices;
    Interrupt& m_interrupt;
    DownloadEngine* m_engine = nullptr;
    ProgressLine m_progress;
    LaterSteps m_later;
    std::optional<BatchSummary> m_summary;
    std::mutex m_fileLock; // the workers' messages name the file the loop took up
    std::string m_file;
    std::atomic<bool> m_complained{false};
};

} // namespace revazavu::cli
