/*
 * Forwards each handle operation to the Transport the handle owns. A handle without one, whether
 * default-built, made by failed() or closed, answers every call with a default IoResult: not ok,
 * count 0, LinkError::Failed. control() dispatches on the control code: a pipe reset goes straight
 * to resetPipe(), the two settop codes go to controlOut() or controlIn() with the block's request
 * code and payload length, and any other code fails. Reads and writes use the total time-outs last
 * given to setTimeouts(), with 0 meaning wait for ever.
 */
#include "link/SettopHandle.h"

#include "link/Transport.h"

#include <span>
#include <utility>

namespace revazavu {

SettopHandle::SettopHandle() = default;
SettopHandle::SettopHandle(std::unique_ptr<Transport> transport, std::string path)
    : m_transport(std::move(transport)), m_path(std::move(path)) {}

// No transport is set, so valid() stays false and openError() returns `why`; the path is kept so
// callers can name the settop that refused.
SettopHandle SettopHandle::failed(LinkError why, std::string path) {
    SettopHandle handle;
    handle.m_openError = why;
    handle.m_path = std::move(path);
    return handle;
}

SettopHandle::SettopHandle(SettopHandle&&) noexcept = default;
SettopHandle& SettopHandle::operator=(SettopHandle&&) noexcept = default;
SettopHandle::~SettopHandle() = default;

// m_openError is left as it was, so a closed handle reports NoDevice unless it came from failed().
void SettopHandle::close() {
    m_transport.reset();
    m_path.clear();
}

IoResult SettopHandle::control(uint32_t ioctlCode, const TransferRequest& block, void* data) {
    if (!m_transport)
        return {};
    if (ioctlCode == IOCTL_RESET_PIPE)
        return {m_transport->resetPipe(), 0, LinkError::None};
    // A nonzero length with no buffer is refused before a span is formed over a null pointer.
    if (block.payloadLength != 0 && data == nullptr)
        return {};
    auto* bytes = static_cast<uint8_t*>(data);
    if (ioctlCode == IOCTL_SETTOP_REQUEST)
        return m_transport->controlOut(block.requestCode, {bytes, block.payloadLength});
    if (ioctlCode == IOCTL_SETTOP_READ)
        return m_transport->controlIn(block.requestCode, {bytes, block.payloadLength});
    return {};
}

IoResult SettopHandle::read(std::span<uint8_t> buffer) {
    if (!m_transport)
        return {};
    return m_transport->read(buffer, m_timeouts.readTotalConstantMs);
}

IoResult SettopHandle::write(std::span<const uint8_t> data) {
    if (!m_transport)
        return {};
    return m_transport->write(data, m_timeouts.writeTotalConstantMs);
}

bool SettopHandle::resetPipe() {
    return m_transport && m_transport->resetPipe();
}

void SettopHandle::setTimeouts(const PipeTimeouts& timeouts) {
    m_timeouts = timeouts;
}

} // namespace revazavu
