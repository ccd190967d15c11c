#pragma once
// The settop's control channel: device control codes, the 16-byte request block both
// control requests carry, and the request codes the settop understands.

#include <array>
#include <cstdint>
#include <string_view>

namespace revazavu {

// Device interface class the settop's USB function announces on its original platform.
inline constexpr std::string_view SETTOP_INTERFACE_CLASS = "{77F49320-16EF-11D2-AD51-006097B514DD}";

inline constexpr uint32_t IOCTL_SETTOP_REQUEST =
    0x80002010;                                           // host to settop, payload in the request
inline constexpr uint32_t IOCTL_SETTOP_READ = 0x8000200c; // settop to host, reply into the buffer
inline constexpr uint32_t IOCTL_RESET_PIPE = 0x00220008;  // on a pipe handle: clear its halt

inline constexpr uint32_t REQ_STATUS = 0x0501;
inline constexpr uint32_t REQ_REFRESH = 0x0505;
inline constexpr uint32_t REQ_HEADER = 0x0601;
inline constexpr uint32_t REQ_DATA = 0x0602;
inline constexpr uint32_t REQ_AV_LIST = 0x0622;
inline constexpr uint32_t REQ_UPLOAD_HEADER = 0x0623;
inline constexpr uint32_t REQ_UPLOAD_CAPMT = 0x0624;
inline constexpr uint32_t REQ_UPLOAD_STREAM = 0x0625;
inline constexpr uint32_t REQ_CANCEL_UPLOAD = 0x0626;
inline constexpr uint32_t REQ_DOWNLOAD_HEADER = 0x0633;
inline constexpr uint32_t REQ_DOWNLOAD_CAPMT = 0x0634;
inline constexpr uint32_t REQ_DOWNLOAD_STREAM = 0x0635;
inline constexpr uint32_t REQ_BUSY = 0x0640;
inline constexpr uint32_t REQ_DISK_INFO = 0x0641;

// Pipe names and their roles.
inline constexpr std::string_view PIPE_MESSAGES = "PIPE00"; // settop to host, 8-byte messages
inline constexpr std::string_view PIPE_LED = "PIPE01";      // host to settop
inline constexpr std::string_view PIPE_BULK_IN = "PIPE02";  // settop to host, packets
inline constexpr std::string_view PIPE_BULK_OUT = "PIPE03"; // host to settop, file data

// Four 32-bit little-endian words:
//   0 reserved (0) | 4 payloadLength | 8 payloadAddress | 12 requestCode
// The address is the caller's buffer on 32-bit hosts; here the payload travels beside the
// block, so the field only carries the low bits of the buffer's address for the record.
struct TransferRequest {
    uint32_t reserved = 0;
    uint32_t payloadLength = 0;
    uint32_t payloadAddress = 0;
    uint32_t requestCode = 0;

    std::array<uint8_t, 16> bytes() const;
    static TransferRequest fromBytes(const uint8_t* block16);
};

// Fills a block for `code` with `length` payload bytes at `payload`.
TransferRequest MakeTransferRequest(uint32_t code, uint32_t length, const void* payload);

} // namespace revazavu
