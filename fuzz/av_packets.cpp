// Fuzz target: packets from the other side of the cable. The host's receiver reads them
// from a pipe that hands out the input in pieces of varying size; the settop's receiver
// takes the same bytes as writes on its data pipe. Neither may read or write out of bounds,
// and whatever the host accepts must carry the marker and a size it can check.

#include "avlink/PacketLink.h"
#include "link/Transport.h"
#include "settop/AvPacketReceiver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace revazavu;

// A pipe whose reads give the input in pieces of 1 to 8,192 bytes, chosen by the input.
class InputPipe final : public Transport {
public:
    InputPipe(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    IoResult controlOut(uint32_t, std::span<const uint8_t>) override { return {}; }
    IoResult controlIn(uint32_t, std::span<uint8_t>) override { return {}; }
    IoResult read(std::span<uint8_t> buffer, uint32_t) override {
        if (m_at >= m_size)
            return {false, 0, LinkError::NoDevice};
        const size_t piece = 1 + (m_data[m_at] * 37u) % PACKET_SIZE;
        const size_t n = std::min({buffer.size(), piece, m_size - m_at});
        std::memcpy(buffer.data(), m_data + m_at, n);
        m_at += n;
        return {true, uint32_t(n), LinkError::None};
    }
    IoResult write(std::span<const uint8_t>, uint32_t) override { return {}; }
    bool resetPipe() override { return true; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

void Require(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AvLog log(AvLog::Sink::Silent);
    PacketLink link(log);
    link.readPipe() = SettopHandle(std::make_unique<InputPipe>(data, size), "fuzz\\PIPE02");
    link.ResetReceiveNumber();
    auto packet = std::make_unique<SettopPacket>();
    while (link.ReceivePacket(*packet))
        Require(packet->marker == PACKET_MARKER);

    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("revazavu-fuzz-av-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    sim::AvPacketReceiver receiver(folder);
    std::string reason;
    Require(receiver.startSection(sim::AvSection::Stream, 1 << 20, &reason));
    SimulatorFaults faults;
    for (size_t at = 0; at < size && !receiver.spoiled() && !receiver.sectionDone();) {
        const size_t n = std::min<size_t>(size - at, 1 + data[at] * 97u);
        sim::PipeWriteResult r = receiver.write({data + at, n}, faults);
        Require(!r.ok || r.written == n);
        at += n;
    }
    receiver.pipeClosed();
    return 0;
}
