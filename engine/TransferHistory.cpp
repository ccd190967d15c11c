#include "engine/TransferHistory.h"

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
    return "";
}

void TransferHistory::add(HistoryEntry entry) {
    entry.time = std::chrono::system_clock::now();
    m_entries.push_back(std::move(entry));
    m_logProblem = m_log.append(m_entries.back());
    if (m_listener)
        m_listener(m_entries.back());
}

} // namespace revazavu
