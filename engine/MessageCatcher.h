#pragma once
// Stands between the jobs and the front end: passes every report on unchanged, and keeps the
// last box's text, so the engine can write down why a file failed after the user closed it.
// The workers and the event reader report from their threads; the text is guarded.

#include "jobs/DownloaderUi.h"

#include <mutex>
#include <string>
#include <utility>

namespace revazavu {

class MessageCatcher : public DownloaderUi {
public:
    explicit MessageCatcher(DownloaderUi& front) : m_front(front) {}

    // The last message since the last take(); empty when there was none. Clears it.
    std::string take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_last, std::string());
    }

    void showMessage(const std::string& text) override {
        {
            std::lock_guard lock(m_mutex);
            m_last = text;
        }
        m_front.showMessage(text);
    }
    void setStatusText(const std::string& text) override { m_front.setStatusText(text); }
    void refreshDisplay() override { m_front.refreshDisplay(); }
    void setProgress(int position) override { m_front.setProgress(position); }
    void setProgressText(const std::string& text) override { m_front.setProgressText(text); }
    void setDownloadCaption(const std::string& caption) override {
        m_front.setDownloadCaption(caption);
    }
    void setDownloadEnabled(bool enabled) override { m_front.setDownloadEnabled(enabled); }
    void setTreeEnabled(bool enabled) override { m_front.setTreeEnabled(enabled); }

private:
    DownloaderUi& m_front;
    std::mutex m_mutex;
    std::string m_last;
};

} // namespace revazavu
