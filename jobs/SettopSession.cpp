/*
 * Opens one settop and builds its pipe paths from that same device path. Claims it at most once
 * per session, and words the reasons a transfer stopped.
 */
#include "jobs/SettopSession.h"

namespace revazavu {

SettopSession SettopSession::Find() {
    SettopSession session;
    session.m_device = OpenSettopDevice();
    return session;
}

SettopHandle SettopSession::openPipe(std::string_view pipeName) const {
    if (!valid())
        return {};
    // Without an open device there is no path to build on, so an empty handle is returned.
    return OpenSettopPath(devicePath() + "\\" + std::string(pipeName));
}

bool SettopSession::claim(std::string* holder) {
    // A later call keeps the claim already held instead of taking it again.
    if (!m_claim)
        m_claim = SettopClaim::Take(devicePath(), holder);
    return m_claim.has_value();
}

std::string UnpluggedReason(const std::string& path) {
    return "the settop was unplugged while " + path + " was being sent";
}

std::string SilentReason(const std::string& path) {
    return "the settop stopped answering while " + path + " was being sent";
}

} // namespace revazavu
