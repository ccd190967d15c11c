#pragma once
// The transfer history's plain log file, shared by every front end of this user: one line
// per file, appended, and moved aside to "<name>.1" (replacing the older one) before it
// would pass its size limit. Two programs may append at once: each line is written whole
// under an exclusive lock, and a writer that finds the file moved aside opens the new one.

#include <cstdint>
#include <filesystem>
#include <string>

namespace revazavu {

struct HistoryEntry;

class HistoryLog {
public:
    static constexpr uint64_t ROTATE_AT = 1u << 20;

    // An empty path writes nothing.
    explicit HistoryLog(std::filesystem::path path, uint64_t rotateAt = ROTATE_AT);

    // "history.log" in $XDG_STATE_HOME/revazavu, or ~/.local/state/revazavu when the variable
    // is unset or not absolute; empty when neither can be told.
    static std::filesystem::path DefaultPath();

    // One line: time, result, target, size in bytes, file and reason, separated by tabs.
    // Tabs, line breaks, other control characters and backslashes in the texts are written as
    // escapes (\t, \n, \xNN, \\), so a file name can never forge or split a line.
    static std::string Line(const HistoryEntry& entry);

    // Appends `entry`'s line, creating the folder as needed. Empty on success, otherwise what
    // failed, naming the file.
    std::string append(const HistoryEntry& entry) const;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path oldPath() const;

private:
    std::filesystem::path m_path;
    uint64_t m_rotateAt;
};

} // namespace revazavu
