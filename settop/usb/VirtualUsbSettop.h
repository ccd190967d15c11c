#pragma once
// A settop on a USB port that is not there: an umockdev testbed with one USB device whose
// usbfs node is served by UsbfsDevice and whose requests go to a simulator's socket. The
// device is present exactly while something listens on that socket: it appears when the
// simulator starts or is plugged in again, and goes (as a removal) when it is unplugged.
//
// Programs see it through libumockdev-preload, with UMOCKDEV_DIR naming the testbed (set in
// this process's environment once started, so that children inherit it).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace revazavu::usbsim {

struct VirtualUsbOptions {
    // An id pair set aside for testing, so that no real product is mistaken for it.
    uint16_t vendorId = 0x1209;
    uint16_t productId = 0x0001;
    // wMaxPacketSize of 0x81; above 8 the settop packs waiting messages into one packet.
    uint16_t interruptPacket = 8;
    // How long the device takes to let its interface go (0: at once).
    unsigned releaseDelayMs = 0;
};

class VirtualUsbSettop {
public:
    VirtualUsbSettop(std::string socketPath, VirtualUsbOptions options = {});
    ~VirtualUsbSettop();
    VirtualUsbSettop(const VirtualUsbSettop&) = delete;
    VirtualUsbSettop& operator=(const VirtualUsbSettop&) = delete;

    // Creates the testbed and starts watching the socket; false with the reason.
    bool start(std::string* error);
    // The testbed's root, for UMOCKDEV_DIR.
    std::string root() const;
    // The usbfs requests clients sent so far, by name.
    std::vector<std::string> requestsSeen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The path of libumockdev-preload to put in LD_PRELOAD.
const char* UmockdevPreload();

} // namespace revazavu::usbsim
