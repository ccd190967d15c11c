#pragma once
// What happened to every file the user asked to send: kept for the session, in order, and
// appended to the history log, so that a failed file's reason can still be read after its
// box was closed and after the program has ended. Used from the front end's thread.

#include "engine/HistoryLog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace revazavu {

enum class TransferResult { Sent, Failed, Refused, NotSent };

// "Sent", "Failed", "Refused", "Not sent".
const char* ResultText(TransferResult result);

struct HistoryEntry {
    std::chrono::system_clock::time_point time;
    std::string file;
    std::string target; // "FAV 2", "Album 3", "Background", "Firmware", ...
    uint64_t size = 0;
    TransferResult result = TransferResult::Sent;
    std::string reason; // empty for a file that arrived
};

// An entry for `file` as it is on disk now (its size; 0 when it is not there).
HistoryEntry FileEntry(const std::string& file, std::string target, TransferResult result,
                       std::string reason = {});

class TransferHistory {
public:
    explicit TransferHistory(HistoryLog log) : m_log(std::move(log)) {}

    // Stamps `entry` with the time now, keeps it and appends it to the log.
    void add(HistoryEntry entry);
    const std::vector<HistoryEntry>& entries() const { return m_entries; }

    // Called after each entry is added.
    void setListener(std::function<void(const HistoryEntry&)> listener) {
        m_listener = std::move(listener);
    }

    const HistoryLog& log() const { return m_log; }
    // Why the last entry could not be logged, naming the file; empty when it was.
    const std::string& logProblem() const { return m_logProblem; }

private:
    HistoryLog m_log;
    std::vector<HistoryEntry> m_entries;
    std::function<void(const HistoryEntry&)> m_listener;
    std::string m_logProblem;
};

} // namespace revazavu
