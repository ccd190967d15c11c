#pragma once
// The user-interface ports of the core for commands with no engine: whatever the core would
// show in a box goes to standard error, and the command learns that something failed.

#include "cli/Commands.h"
#include "jobs/DownloaderUi.h"
#include "media/MediaUi.h"

namespace revazavu::cli {

class StderrMediaUi : public MediaUi {
public:
    void showMessage(const std::string& text) override {
        failed = true;
        Fail(EXIT_FAILED, text);
    }
    bool failed = false;
};

// Control requests made on this thread only (the status read).
class StderrDownloaderUi : public DownloaderUi {
public:
    void setStatusText(const std::string&) override {}
    void refreshDisplay() override {}
    void setProgress(int) override {}
    void setProgressText(const std::string&) override {}
    void showMessage(const std::string& text) override { Fail(EXIT_FAILED, text); }
    void setDownloadCaption(const std::string&) override {}
    void setDownloadEnabled(bool) override {}
    void setTreeEnabled(bool) override {}
};

} // namespace revazavu::cli
