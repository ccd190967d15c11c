#pragma once
// One job's settop: found once and opened once, then handed from the job (which sends the
// header on it) to the streaming worker (which announces every chunk on it and opens its pipe
// by the same path). No second lookup can pick another settop half-way through a file.

#include "link/SettopClaim.h"
#include "link/SettopDevice.h"

#include <optional>
#include <string>
#include <string_view>

namespace revazavu {

class SettopSession {
public:
    SettopSession() = default;
    // Looks the settop up and opens its device; an invalid session when none opens.
    static SettopSession Find();

    bool valid() const { return m_device.valid(); }
    explicit operator bool() const { return valid(); }
    const std::string& devicePath() const { return m_device.path(); }
    SettopHandle& device() { return m_device; }
    // One of this settop's pipes, by the device path found at the start.
    SettopHandle openPipe(std::string_view pipeName) const;
    // Claims the settop for this process until the session ends (the streaming worker that
    // took it over has ended); false, with `holder` named, when another program holds it.
    bool claim(std::string* holder);

private:
    SettopHandle m_device;
    std::optional<SettopClaim> m_claim;
};

// The reason a transfer stopped when the settop went away, for the message naming `path`.
std::string UnpluggedReason(const std::string& path);
// The reason when the settop stopped answering (it hung) while `path` was being sent.
std::string SilentReason(const std::string& path);

} // namespace revazavu
