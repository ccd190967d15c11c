#pragma once
// The endpoint test bench's side of the settop: when neither a download nor an AV transfer
// holds the bulk pipes, what arrives on "PIPE03" waits in a loopback buffer that "PIPE02"
// returns, and "PIPE01" takes the four-byte LED buffer.
//
// The buffer holds one transfer: a write replaces whatever still waits. So what a print test
// left never comes back as a later loopback's echo, without the settop having to see pipes
// open (a USB device never does), and a writer with no reader costs one buffer, not more.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace revazavu::sim {

inline constexpr size_t LED_BUFFER_SIZE = 4;

class TestPipes {
public:
    enum class Take { Data, Timeout, Gone };

    // False only while unplugged. What waited unread is dropped.
    bool write(std::span<const uint8_t> data);
    // Up to `maximum` waiting bytes into `out`; waits `timeoutMs` (0: for ever) for the first.
    // `corrupt` inverts the first byte returned (a spoiled echo).
    Take read(uint32_t maximum, uint32_t timeoutMs, std::vector<uint8_t>& out,
              const std::function<bool()>& peerGone, bool corrupt = false);
    void countReset();
    uint32_t resets() const;
    // The LED buffer; false unless it is four bytes. `shown` gets "D1 D3" style text.
    bool setLeds(std::span<const uint8_t> data, std::string* shown);
    uint8_t leds() const;
    // Unplugging loses what waits and wakes a waiting reader.
    void setPlugged(bool plugged);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<uint8_t> m_loopback;
    size_t m_taken = 0; // bytes of m_loopback already read
    uint8_t m_leds = 0;
    uint32_t m_resets = 0;
    bool m_plugged = true;
};

} // namespace revazavu::sim
