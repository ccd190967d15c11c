/*
 * Appends one tab-separated line per transfer history entry to a per-user log file, escaping
 * fields so each entry stays on one line. Each append makes sure the log's folder exists, opens
 * the log for appending, takes an exclusive flock and checks that the locked file is still the one
 * at the path. A line that would take the file past the rotation size first renames it to the ".1"
 * path, then the line goes into a new file. Failures come back as message text; an empty string
 * means the line was written.
 */
#include "engine/HistoryLog.h"

#include "engine/TransferHistory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

namespace fs = std::filesystem;

// Backslash, tab and newline get two-character escapes and other control bytes a hex form, so no
// field can split the line: byte 0x01 becomes "\x01".
void AppendEscaped(std::string& line, const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\n') {
            line += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            line += escape;
        } else {
            line += c;
        }
    }
}

std::string LocalTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    // strftime returns 0 when the text does not fit, and the time is then shown as "?".
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) == 0)
        return "?";
    return text;
}

std::string Failure(const char* what, const fs::path& path) {
    // Reads errno when called, so callers build the message before close() can change it.
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write is retried; a partial one goes on from the bytes already written.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return true;
}

} // namespace

HistoryLog::HistoryLog(fs::path path, uint64_t rotateAt)
    : m_path(std::move(path)), m_rotateAt(rotateAt) {}

fs::path HistoryLog::DefaultPath() {
    fs::path base;
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is ignored; with neither variable usable the empty path makes append()
    // refuse.
    if (state && fs::path(state).is_absolute()) {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !fs::path(home).is_absolute())
            return {};
        base = fs::path(home) / ".local" / "state";
    }
    return base / "revazavu" / "history.log";
}

fs::path HistoryLog::oldPath() const {
    fs::path old = m_path;
    old += ".1";
    return old;
}

std::string HistoryLog::Line(const HistoryEntry& entry) {
    std::string line = LocalTime(entry.time);
    line += '\t';
    line += ResultText(entry.result);
    line += '\t';
    AppendEscaped(line, entry.target);
    line += '\t';
    line += std::to_string(entry.size);
    line += '\t';
    AppendEscaped(line, entry.file);
    line += '\t';
    AppendEscaped(line, entry.reason);
    line += '\n';
    return line;
}

std::string HistoryLog::append(const HistoryEntry& entry) const {
    if (m_path.empty())
        return "No folder for the history log (neither XDG_STATE_HOME nor HOME is set)";
    // The folder the log lives in is made for this user alone, as the log itself; the
    // folders above it are the user's to set.
    const fs::path folder = m_path.parent_path();
    std::error_code error;
    // Only the folders above the log's own folder are made here, with default modes.
    fs::create_directories(folder.parent_path(), error);
    if (error)
        return "Can't create " + folder.parent_path().string() + ": " + error.message();
    // An existing folder is accepted as it is, whatever its mode.
    if (!folder.empty() && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Failure("Can't create", folder);
    const std::string line = Line(entry);
    // A writer that took the lock on a file another one has just moved aside tries again on
    // the new file; a few rounds are plenty for the writers one user runs.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // O_APPEND puts each write at the end even with other writers.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return Failure("Can't open", m_path);
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0) {
            std::string failure = Failure("Can't lock", m_path);
            ::close(fd);
            return failure;
        }
        // Another writer may have renamed the file between open and lock; the path then names a
        // new file, so reopen.
        if (::stat(m_path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev) {
            ::close(fd);
            continue;
        }
        // An empty file always takes the line. With rotateAt 1000, size 990 and a 20-byte line,
        // 1010 > 1000, so the file is moved aside.
        if (held.st_size > 0 && uint64_t(held.st_size) + line.size() > m_rotateAt) {
            const bool moved = ::rename(m_path.c_str(), oldPath().c_str()) == 0;
            std::string failure = moved ? "" : Failure("Can't move aside", m_path);
            ::close(fd);
            if (!moved)
                return failure;
            continue;
        }
        const bool written = WriteAll(fd, line);
        std::string failure = written ? "" : Failure("Can't write", m_path);
        ::close(fd);
        return failure;
    }
    return "Can't write " + m_path.string() + ": it kept being moved aside";
}

} // namespace revazavu
