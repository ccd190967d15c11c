#pragma once
// A settop on a USB port, through libusb-1.0. The device and each pipe share one claimed
// interface per physical device, because the event reader keeps "PIPE00" open while workers
// open the device and the other pipes.

#include "link/Transport.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace revazavu {

struct UsbDeviceSession;

class UsbTransport final : public Transport {
public:
    // Device paths ("usb:<bus>-<ports>") of present devices with the settop's interface,
    // in libusb's order, restricted by REVAZAVU_USB_ID=vvvv:pppp when set.
    static std::vector<std::string> listDevices();
    // Opens the device at `devicePath` and, for a non-empty `pipeName`, that pipe. On
    // failure `failure` (optional) tells NoDevice from NoPermission.
    static std::unique_ptr<UsbTransport>
    open(const std::string& devicePath, std::string_view pipeName, LinkError* failure = nullptr);
    ~UsbTransport() override;

    IoResult controlOut(uint32_t requestCode, std::span<const uint8_t> payload) override;
    IoResult controlIn(uint32_t requestCode, std::span<uint8_t> reply) override;
    IoResult read(std::span<uint8_t> buffer, uint32_t timeoutMs) override;
    IoResult write(std::span<const uint8_t> data, uint32_t timeoutMs) override;
    bool resetPipe() override;

private:
    UsbTransport(std::shared_ptr<UsbDeviceSession> session, uint8_t endpoint, bool interrupt,
                 size_t pipe = 0);
    IoResult transfer(uint8_t* data, int size, uint32_t timeoutMs);
    IoResult controlResult(int rc);
    IoResult failed(uint32_t moved, int rc);
    // Hands out bytes kept from an earlier interrupt packet (pending lock held).
    IoResult takePending(std::span<uint8_t> buffer);

    std::shared_ptr<UsbDeviceSession> m_session;
    uint8_t m_endpoint = 0; // 0 for the device handle
    bool m_interrupt = false;
    size_t m_pipe = 0; // the pipe's index ("PIPE00" is 0)
};

} // namespace revazavu
