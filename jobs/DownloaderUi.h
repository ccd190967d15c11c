#pragma once
// What the download jobs, the streaming worker and the event reader may tell the user.
// The main window implements it (queueing every call onto its own thread); tests record it.
// Calls may come from any thread.

#include <string>

namespace revazavu {

class DownloaderUi {
public:
    virtual ~DownloaderUi() = default;
    // Status line (static 1048).
    virtual void setStatusText(const std::string& text) = 0;
    // Copy the window's values into its controls once more.
    virtual void refreshDisplay() = 0;
    // Download progress bar (1046): position 0..100 and its text.
    virtual void setProgress(int position) = 0;
    virtual void setProgressText(const std::string& text) = 0;
    // A modal box with one OK button; returns once the user has closed it.
    virtual void showMessage(const std::string& text) = 0;
    // The "Download" button (1062) and the folder tree (1023).
    virtual void setDownloadCaption(const std::string& caption) = 0;
    virtual void setDownloadEnabled(bool enabled) = 0;
    virtual void setTreeEnabled(bool enabled) = 0;
};

} // namespace revazavu
