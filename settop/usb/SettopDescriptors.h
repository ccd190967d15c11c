#pragma once
// The descriptors the virtual settop reports, in the order of the sysfs "descriptors"
// attribute: device, then configuration with the settop's interface and its endpoints.

#include <cstdint>
#include <vector>

namespace revazavu::usbsim {

std::vector<uint8_t> SettopDescriptors(uint16_t vendorId, uint16_t productId,
                                       uint16_t interruptPacket);

} // namespace revazavu::usbsim
