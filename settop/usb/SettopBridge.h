#pragma once
// The settop behind the virtual USB function: every URB becomes the matching request of the
// socket protocol on a simulator's socket, one connection per endpoint, each endpoint served
// in order by a thread of its own so that a waiting read never holds up the others.

#include "settop/usb/UsbRequest.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace revazavu::usbsim {

class SettopBridge final : public EndpointModel {
public:
    // `interruptPacket`: the most bytes one packet on 0x81 carries (the endpoint's
    // wMaxPacketSize); above 8 the settop packs the messages waiting into one packet.
    SettopBridge(std::string socketPath, UrbDone done, uint16_t interruptPacket);
    ~SettopBridge() override;
    SettopBridge(const SettopBridge&) = delete;
    SettopBridge& operator=(const SettopBridge&) = delete;

    void submit(UrbRequest request) override;
    void discard(uint64_t id, uint8_t endpoint) override;
    void clearHalt(uint8_t endpoint) override;
    // The settop went away: connections are opened anew and waiting bytes are lost.
    void reset();

private:
    struct Lane;
    Lane* laneFor(uint8_t endpoint);
    // A lane's thread: its URBs in order, each carried out on the lane's connection.
    void serve(Lane& lane);
    UrbOutcome control(Lane& lane, const UrbRequest& request);
    UrbOutcome write(Lane& lane, const UrbRequest& request);
    // Nothing when the URB was discarded while it waited for data.
    std::optional<UrbOutcome> read(Lane& lane, const UrbRequest& request);

    std::string m_socket;
    UrbDone m_done;
    std::array<std::unique_ptr<Lane>, 5> m_lanes; // control, 0x81, 0x01, 0x82, 0x02
};

} // namespace revazavu::usbsim
