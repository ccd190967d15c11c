/*
 * Stands in for the downloader's user interface and stores each call as a pair of kind and text,
 * in arrival order. One mutex guards every append and read, so worker threads and the test thread
 * can use it at once. Boolean calls are stored as "1" or "0" and progress as decimal text, so a
 * test compares only strings. Readers get copies, and clear() lets a test drop earlier calls
 * before the step it checks.
 */
#pragma once
// The user-interface port as tests see it: every call is kept, in order, from any thread.

#include "jobs/DownloaderUi.h"

#include <mutex>
#include <string>
#include <vector>

namespace revazavu::test {

class RecordingUi : public DownloaderUi {
public:
    void setStatusText(const std::string& text) override { add("status", text); }
    void refreshDisplay() override { add("refresh", ""); }
    void setProgress(int position) override { add("progress", std::to_string(position)); }
    void setProgressText(const std::string& text) override { add("progressText", text); }
    void showMessage(const std::string& text) override { add("message", text); }
    void setDownloadCaption(const std::string& caption) override { add("caption", caption); }
    void setDownloadEnabled(bool enabled) override { add("downloadEnabled", enabled ? "1" : "0"); }
    void setTreeEnabled(bool enabled) override { add("treeEnabled", enabled ? "1" : "0"); }

    struct Call {
        std::string what;
        std::string text;
        bool operator==(const Call&) const = default;
    };
    // A copy is returned, so the caller can go through it while workers keep adding calls.
    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The texts of every call of one kind ("status", "message", ...), in order.
    std::vector<std::string> texts(const std::string& what) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const Call& c : m_calls)
            if (c.what == what)
                out.push_back(c.text);
        return out;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    // The text is taken by value and moved in, so no second copy is made while the lock is held.
    void add(const char* what, std::string text) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({what, std::move(text)});
    }
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

} // namespace revazavu::test
