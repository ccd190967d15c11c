#pragma once
// The settop's AV recordings: the list, uploads (settop to host on "PIPE02") and downloads
// (host to settop on "PIPE03") of the packet protocol. Not served yet: every AV request and
// every read of "PIPE02" is refused, which the host takes as a settop without recordings
// it can reach.

#include <cstdint>
#include <span>
#include <string>

namespace revazavu::sim {

class AvService {
public:
    // REQ_AV_LIST .. REQ_DOWNLOAD_STREAM.
    static bool handles(uint32_t requestCode);
    // True when the settop takes the request with its payload.
    bool request(uint32_t requestCode, std::span<const uint8_t> payload, std::string* reason);
    // A read of "PIPE02": bytes placed into `out`, or false for a failed read.
    bool readPacket(std::span<uint8_t> out, uint32_t* count, std::string* reason);
};

} // namespace revazavu::sim
