// The download engine's side of the transfer history: each file taken up becomes an entry
// once its end is known, with the last message shown as the reason it did not arrive.

#include "engine/DownloadEngine.h"

#include <filesystem>

namespace revazavu {
namespace {

std::string TargetName(JobType type, int targetIndex) {
    const std::string number = std::to_string(targetIndex + 1);
    switch (type) {
    case JobType::Mp3:
        return targetIndex < 0 ? "FAV" : "FAV " + number;
    case JobType::Photo:
        return targetIndex < 0 ? "Album" : "Album " + number;
    case JobType::Background:
        return "Background";
    case JobType::Program:
        return "Firmware";
    case JobType::Database:
        return "Database";
    case JobType::Mpeg:
        return "Clip";
    case JobType::Demo:
        return "Demo";
    case JobType::Dvd:
        return "DVD";
    }
    return "";
}

std::string Trimmed(std::string text) {
    // The limit messages start with a space, as the settop's own texts do.
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

} // namespace

void DownloadEngine::beginEntry(const std::string& path, std::optional<JobType> type,
                                std::optional<uint64_t> size) {
    m_current = HistoryEntry{};
    m_current.file = path;
    if (type)
        m_current.target = TargetName(*type, m_state.targetIndex);
    if (!size) {
        std::error_code error;
        const auto onDisk = std::filesystem::file_size(path, error);
        size = error ? 0 : onDisk;
    }
    m_current.size = *size;
    // A message from before this file (the reader's, an earlier file's) is not its reason.
    m_reports.take();
}

void DownloadEngine::record(TransferResult result, const std::string& reason) {
    HistoryEntry entry = m_current;
    entry.result = result;
    entry.reason = Trimmed(m_reports.take());
    if (!reason.empty())
        entry.reason = reason;
    if (entry.reason.empty() && result == TransferResult::Failed)
        entry.reason = "The transfer ended unfinished";
    if (entry.reason.empty() && result == TransferResult::Refused)
        entry.reason = "The settop was not asked to take it";
    if (result == TransferResult::Sent)
        entry.reason.clear();
    m_history.add(std::move(entry));
}

void DownloadEngine::recordUntaken(const std::string& reason) {
    if (m_mode != Mode::Batch)
        return;
    const std::string endedAt = std::filesystem::path(m_current.file).filename().string();
    for (size_t i = m_nextFile; i < m_batch.size(); ++i) {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_batch[i], error);
        HistoryEntry entry;
        entry.file = m_batch[i];
        entry.size = error ? 0 : size;
        entry.result = TransferResult::NotSent;
        entry.reason = !reason.empty()   ? reason
                       : m_stopRequested ? "STOP was pressed before it was sent"
                                         : "The batch ended at " + endedAt;
        m_history.add(std::move(entry));
    }
    m_nextFile = m_batch.size();
}

void DownloadEngine::abandon(const std::string& why) {
    if (m_shutDown)
        return;
    tick(); // a file that has arrived meanwhile is recorded as sent
    if (m_mode != Mode::Batch && m_mode != Mode::Single)
        return;
    if (m_job)
        record(TransferResult::Failed, why + " while it was being sent");
    recordUntaken(why + " before it was sent");
    // Recorded once; the job itself is stopped and waited for by shutdown().
    m_mode = Mode::Idle;
}

} // namespace revazavu
