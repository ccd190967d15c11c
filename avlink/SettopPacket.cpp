/*
 * Converts the two big-endian head fields to host order and back, and exposes the whole struct as
 * its 8,192 wire bytes.
 */
#include "avlink/SettopPacket.h"

#include "avlink/ByteOrder.h"

namespace revazavu {

uint16_t SettopPacket::Number() const {
    return GetBigEndian<uint16_t>(number);
}

void SettopPacket::SetNumber(uint16_t value) {
    PutBigEndian(number, value);
}

uint16_t SettopPacket::Size() const {
    return GetBigEndian<uint16_t>(size);
}

void SettopPacket::SetSize(uint16_t value) {
    PutBigEndian(size, value);
}

std::span<uint8_t, PACKET_SIZE> SettopPacket::Bytes() {
    // This relies on the static_asserts that pin the size to 8,192 bytes and the payload at offset
    // 8.
    return std::span<uint8_t, PACKET_SIZE>(reinterpret_cast<uint8_t*>(this), PACKET_SIZE);
}

std::span<const uint8_t, PACKET_SIZE> SettopPacket::Bytes() const {
    return std::span<const uint8_t, PACKET_SIZE>(reinterpret_cast<const uint8_t*>(this),
                                                 PACKET_SIZE);
}

} // namespace revazavu
