#pragma once
// The one user setting: section "Setting", entry "Last Dir", the directory the user last
// picked a file from (no trailing "/"). It lives in "revazavu.INI" in the user's
// configuration directory ($XDG_CONFIG_HOME, normally ~/.config).

#include <QString>

namespace revazavu {

class CLastDirSetting {
public:
    // Full path of the settings file.
    static QString FilePath();
    // The stored directory; empty when the file or the entry is missing or unreadable.
    static QString Read();
    // Stores the directory; false when the file could not be written.
    static bool Write(const QString& dir);
};

} // namespace revazavu
