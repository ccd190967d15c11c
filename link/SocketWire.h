#pragma once
// Operation bytes and reply codes of the simulator's socket protocol. Every integer on the
// wire is little-endian; each request gets exactly one reply, in order.

#include <cstdint>

namespace revazavu::wire {

inline constexpr uint8_t OP_OPEN = 'O';        // u8 name length, name ("" = device)
inline constexpr uint8_t OP_CONTROL_OUT = 'Q'; // u32 code, u32 n, n bytes -> u8 ok, u32 count
inline constexpr uint8_t OP_CONTROL_IN = 'G';  // u32 code, u32 n -> u8 ok, u32 c, c bytes
inline constexpr uint8_t OP_WRITE = 'W';       // u32 n, n bytes -> u8 ok, u32 written
inline constexpr uint8_t OP_READ = 'R';  // u32 max, u32 timeout ms -> u8 status, u32 c, c bytes
inline constexpr uint8_t OP_RESET = 'Z'; // -> u8 ok

inline constexpr uint8_t OPEN_OK = 0;
inline constexpr uint8_t OPEN_REFUSED = 1;
inline constexpr uint8_t READ_DATA = 0;
inline constexpr uint8_t READ_TIMEOUT = 1;
inline constexpr uint8_t READ_ERROR = 2;

// The most bytes one write carries or one read returns: the test bench's largest buffer.
// Chunks (4,096) and AV packets (8,192) are far below it.
inline constexpr uint32_t MAX_TRANSFER_BYTES = 1u << 20;
// A connection that sends nothing for this long, between requests or inside one, is closed.
// It is far above the longest pause a client makes on an open handle (an acknowledgement
// wait of 4 s, a scan read of 1 s); a waiting read is the settop's wait, not the client's.
inline constexpr uint32_t IDLE_LIMIT_MS = 30000;

} // namespace revazavu::wire
