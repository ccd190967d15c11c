#pragma once
// The settop's side of one transfer on "PIPE02": a section (or the list) cut into numbered
// 8,192-byte packets, numbered from 0, the last one marked; an empty section is one empty
// last packet. A cancelled stream ends with an empty last packet at once. Reads may take a
// packet in pieces.

#include "settop/SimulatorFaults.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace revazavu::sim {

inline constexpr size_t AV_PACKET_BYTES = 8192;
inline constexpr size_t AV_PAYLOAD_BYTES = 8184;

class AvPacketSender {
public:
    // The bytes of the list.
    explicit AvPacketSender(std::vector<uint8_t> bytes);
    // A section file; false from ok() when it cannot be opened.
    AvPacketSender(const std::filesystem::path& file, bool stream);

    bool ok() const { return m_file != nullptr || !m_fromFile; }
    bool stream() const { return m_stream; }
    bool finished() const { return m_lastBuilt && m_served == m_filled; }
    void cancel() { m_cancelled = true; }

    // Serves at most `out.size()` bytes of the packet under way (the next one when the last
    // was taken whole). `pullCable` is set when the unplug fault fires.
    bool read(std::span<uint8_t> out, const SimulatorFaults& faults, uint32_t* count,
              bool* pullCable, std::string* reason);

private:
    bool build(const SimulatorFaults& faults, std::string* reason);

    std::vector<uint8_t> m_bytes;
    bool m_fromFile = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file{nullptr, &std::fclose};
    bool m_stream = false;
    uint64_t m_length = 0;
    uint64_t m_sent = 0; // payload bytes put into packets
    uint32_t m_index = 0;
    bool m_lastBuilt = false;
    bool m_cancelled = false;
    std::array<uint8_t, AV_PACKET_BYTES> m_packet{};
    size_t m_filled = 0;
    size_t m_served = 0;
};

} // namespace revazavu::sim
