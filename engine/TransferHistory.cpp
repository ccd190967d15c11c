/*
 * Names results, builds entries from the file as it is on disk, and records each entry first in
 * memory, then in the log, then with the listener.
 */
#include "engine/TransferHistory.h"

#include <filesystem>

namespace revazavu {

const char* ResultText(TransferResult result) {
    switch (result) {
    case TransferResult::Sent:
        return "Sent";
    case TransferResult::Failed:
        return "Failed";
    case TransferResult::Refused:
        return "Refused";
    case TransferResult::NotSent:
        return "Not sent";
    }
    // Reached only for a value outside the enumeration, which gets an empty name.
    return "";
}

HistoryEntry FileEntry(const std::string& file, std::string target, TransferResult result,
                       std::string reason) {
    HistoryEntry entry;
    entry.file = file;
    entry.target = std::move(target);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // A missing or unreadable file gives size 0 instead of an error.
    entry.size = error ? 0 : size;
    entry.result = result;
    entry.reason = std::move(reason);
    return entry;
}

void TransferHistory::add(HistoryEntry entry) {
    entry.time = std::chrono::system_clock::now();
    m_entries.push_back(std::move(entry));
    // The problem is overwritten on every add, so it describes only the latest append, and the
    // listener already sees it.
    m_logProblem = m_log.append(m_entries.back());
    if (m_listener)
        m_listener(m_entries.back());
}

} // namespace revazavu
