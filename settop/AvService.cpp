#include "settop/AvService.h"

#include "link/SettopRequests.h"

namespace revazavu::sim {

bool AvService::handles(uint32_t requestCode) {
    return requestCode >= REQ_AV_LIST && requestCode <= REQ_DOWNLOAD_STREAM;
}

bool AvService::request(uint32_t, std::span<const uint8_t>, std::string* reason) {
    if (reason)
        *reason = "AV recordings not served";
    return false;
}

bool AvService::readPacket(std::span<uint8_t>, uint32_t* count, std::string* reason) {
    *count = 0;
    if (reason)
        *reason = "no AV transfer under way";
    return false;
}

} // namespace revazavu::sim
