#pragma once
// The unit on both bulk pipes of the AV transfers: 8,192 bytes, an 8-byte head and 8,184
// bytes of payload.
//   0 marker "W" | 1 type (0 data, 2 abort) | 2 number, u16 BE | 4 is-last
//   5 size, u16 BE (payload bytes used) | 7 reserved 0 | 8 payload
// The head stays in wire order inside the packet; the accessors convert, so a packet can be
// written out or checked byte for byte as it is.

#include <cstddef>
#include <cstdint>
#include <span>

namespace revazavu {

inline constexpr size_t PACKET_SIZE = 8192;
inline constexpr size_t PACKET_PAYLOAD = 8184;
inline constexpr uint8_t PACKET_MARKER = 'W';
inline constexpr uint8_t PACKET_DATA = 0;
inline constexpr uint8_t PACKET_ABORT = 2;

struct SettopPacket {
    uint8_t marker = 0;
    uint8_t type = 0;
    uint8_t number[2] = {};
    uint8_t isLast = 0;
    uint8_t size[2] = {};
    uint8_t reserved = 0;
    uint8_t payload[PACKET_PAYLOAD] = {};

    uint16_t Number() const;
    void SetNumber(uint16_t value);
    uint16_t Size() const;
    void SetSize(uint16_t value);

    std::span<uint8_t, PACKET_SIZE> Bytes();
    std::span<const uint8_t, PACKET_SIZE> Bytes() const;
};

static_assert(sizeof(SettopPacket) == PACKET_SIZE);
static_assert(offsetof(SettopPacket, size) == 5 && offsetof(SettopPacket, payload) == 8);

} // namespace revazavu
