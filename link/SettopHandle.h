#pragma once
// One open device or pipe of a settop, whatever carries it (USB or the simulator's socket).
// An invalid handle is what every failed open gives; closing is automatic.

#include "link/SettopRequests.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace revazavu {

enum class LinkError {
    None,
    NoDevice,     // the settop went away (unplugged); kept apart so callers can tell
    Timeout,      // nothing arrived within the pipe's time-out; count holds what did
    Refused,      // the settop answered but would not do it
    Failed,       // anything else
    NoPermission, // a settop is there, but this user may not open it (device node rights)
    UnsafeFolder, // the shared socket folder is not this user's alone: nothing in it is used
    ForeignPeer,  // a settop socket served by another user: nothing is sent to it
};

struct IoResult {
    bool ok = false;
    uint32_t count = 0;
    LinkError error = LinkError::Failed;
};

// Time-outs in milliseconds; 0 means wait for ever.
struct PipeTimeouts {
    uint32_t readIntervalMs = 0;
    uint32_t readTotalConstantMs = 0;
    uint32_t writeTotalConstantMs = 0;
};

class Transport;

class SettopHandle {
public:
    SettopHandle();
    SettopHandle(std::unique_ptr<Transport> transport, std::string path);
    // A failed open that found a settop at `path` but could not open it.
    static SettopHandle failed(LinkError why, std::string path);
    SettopHandle(SettopHandle&&) noexcept;
    SettopHandle& operator=(SettopHandle&&) noexcept;
    ~SettopHandle();

    bool valid() const { return m_transport != nullptr; }
    explicit operator bool() const { return valid(); }
    // Device path, or device path + "\" + pipe name for a pipe.
    const std::string& path() const { return m_path; }
    // Why an invalid handle did not open: NoDevice unless something more is known.
    LinkError openError() const { return valid() ? LinkError::None : m_openError; }
    void close();

    // The device control call. For IOCTL_SETTOP_REQUEST `data` holds block.payloadLength
    // bytes to send; for IOCTL_SETTOP_READ it receives up to that many (count = received).
    // IOCTL_RESET_PIPE ignores block and data.
    IoResult control(uint32_t ioctlCode, const TransferRequest& block, void* data);

    IoResult read(std::span<uint8_t> buffer);
    IoResult write(std::span<const uint8_t> data);
    bool resetPipe();
    void setTimeouts(const PipeTimeouts& timeouts);

private:
    std::unique_ptr<Transport> m_transport;
    std::string m_path;
    PipeTimeouts m_timeouts;
    LinkError m_openError = LinkError::NoDevice;
};

} // namespace revazavu
