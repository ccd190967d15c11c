#pragma once
// The settop's side of a recording arriving on "PIPE03": the stream, file-header and capmt
// sections in that order, each as numbered packets into its file in a hidden incoming
// folder. A section ends with its last packet, or empty when its pipe closes without one.
// An abort packet, a broken packet or a pipe that closes mid-section spoils the recording.

#include "settop/AvRecordings.h"
#include "settop/DownloadReceiver.h"
#include "settop/SimulatorFaults.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace revazavu::sim {

class AvPacketReceiver {
public:
    explicit AvPacketReceiver(std::filesystem::path incoming) : m_folder(std::move(incoming)) {}

    const std::filesystem::path& folder() const { return m_folder; }
    AvSection section() const { return m_section; }
    bool sectionDone() const { return m_done; }
    bool spoiled() const { return m_spoiled; }
    bool hasPackets() const { return m_packets > 0; }

    // Opens the file of `section`; `room` is what the disk can still take.
    bool startSection(AvSection section, uint64_t room, std::string* reason);
    PipeWriteResult write(std::span<const uint8_t> data, const SimulatorFaults& faults);
    // The section's pipe closed: an empty section is complete, a partial one spoils all.
    void pipeClosed();

private:
    bool takePacket(const SimulatorFaults& faults, PipeWriteResult& result);
    void spoil(const std::string& reason, PipeWriteResult& result);

    std::filesystem::path m_folder;
    AvSection m_section = AvSection::Stream;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file{nullptr, &std::fclose};
    bool m_done = false;
    bool m_spoiled = false;
    uint32_t m_packets = 0;
    uint16_t m_lastNumber = 0;
    uint64_t m_received = 0;
    uint64_t m_room = 0;
    std::array<uint8_t, 8192> m_assembly{};
    size_t m_fill = 0;
};

} // namespace revazavu::sim
