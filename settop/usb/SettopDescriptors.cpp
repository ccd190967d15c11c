/*
 * Builds the settop's raw USB descriptors: an 18-byte device descriptor, then a configuration
 * descriptor with its one vendor-class interface and four endpoint descriptors, every multibyte
 * field little-endian.
 */
#include "settop/usb/SettopDescriptors.h"

namespace revazavu::usbsim {
namespace {

// Low byte first, as USB descriptors store 16-bit fields.
void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Standard 7-byte endpoint descriptor, type 0x05.
void Endpoint(std::vector<uint8_t>& out, uint8_t address, uint8_t attributes, uint16_t maxPacket,
              uint8_t interval) {
    out.insert(out.end(), {7, 0x05, address, attributes});
    PutLe16(out, maxPacket);
    out.push_back(interval);
}

} // namespace

std::vector<uint8_t> SettopDescriptors(uint16_t vendorId, uint16_t productId,
                                       uint16_t interruptPacket) {
    constexpr uint8_t kBulk = 0x02;
    constexpr uint8_t kInterrupt = 0x03;
    std::vector<uint8_t> d;
    // Device: USB 2.0, class per interface, 64-byte control endpoint, one configuration.
    d.insert(d.end(), {18, 0x01});
    PutLe16(d, 0x0200);
    d.insert(d.end(), {0x00, 0x00, 0x00, 64});
    PutLe16(d, vendorId);
    PutLe16(d, productId);
    PutLe16(d, 0x0100);
    d.insert(d.end(), {0, 0, 0, 1});
    // Configuration 1, self-powered, with the one vendor-class interface.
    const uint16_t total = 9 + 9 + 4 * 7;
    d.insert(d.end(), {9, 0x02});
    PutLe16(d, total);
    // 0xC0 marks a self-powered bus device; bMaxPower 50 counts in 2 mA units, so 100 mA.
    d.insert(d.end(), {1, 1, 0, 0xC0, 50});
    // bNumEndpoints is 4, matching the four endpoint descriptors that follow; class 0xFF is
    // vendor-specific.
    d.insert(d.end(), {9, 0x04, 0, 0, 4, 0xFF, 0x00, 0x00, 0});
    // Only the interrupt endpoint's packet size varies; it is polled with interval 4.
    Endpoint(d, 0x81, kInterrupt, interruptPacket, 4);
    Endpoint(d, 0x01, kBulk, 512, 0);
    Endpoint(d, 0x82, kBulk, 512, 0);
    Endpoint(d, 0x02, kBulk, 512, 0);
    return d;
}

} // namespace revazavu::usbsim
