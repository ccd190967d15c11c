#pragma once
// What the settop simulator's tests share: temporary folders, download headers built by
// hand from the wire layout, a reference checksum, a sender that talks to the settop the
// way the program's streaming worker does, and a fixture that runs a settop in a
// temporary folder.
// (TempDir, ScopedEnv and TestData come from the shared test support.)

#include "RawSettopClient.h"
#include "TempDir.h"
#include "settop/SettopSimulator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace revazavu::simtest {

using test::ScopedEnv;
using test::TempDir;
using test::TestData;

inline constexpr uint32_t STATUS = 0x0501;
inline constexpr uint32_t REFRESH = 0x0505;
inline constexpr uint32_t HEADER = 0x0601;
inline constexpr uint32_t DATA = 0x0602;
inline constexpr uint32_t AV_LIST = 0x0622;
inline constexpr uint32_t CANCEL_UPLOAD = 0x0626;
inline constexpr uint32_t BUSY = 0x0640;
inline constexpr uint32_t DISK_INFO = 0x0641;

using Message = std::array<uint8_t, 8>;

// Table cases carry a label: it names them in test names and in failure output.
template <typename Case>
requires requires(const Case& c) {
    c.label;
}
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.label;
}
inline constexpr auto ByLabel = [](const auto& info) { return info.param.label; };

struct HeaderFields {
    std::string name;
    uint32_t totalLength = 0;
    uint32_t duration = 0;
    uint32_t fileDate = 0;
    std::array<uint8_t, 128> tag{};
    uint32_t listIndex = 0;
    std::array<uint8_t, 4> type{};
    uint32_t width = 0xFFFF;
    uint32_t height = 0xFFFF;
    uint32_t targetAddress = 0;
    uint32_t checksum = 0;
};

// The 512-byte block at the offsets of the wire layout.
std::vector<uint8_t> HeaderBlock(const HeaderFields& fields);
// u16 LE 0 | u8 0 | u16 LE count | u8 0
std::vector<uint8_t> Descriptor(uint16_t count);
// Slice checksum computed bit by bit from the CRC's definition.
uint32_t ReferenceSliceChecksum(const std::vector<uint8_t>& data);
// Bytes that differ from position to position, so misplaced data shows.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// Every regular file under `dir`, hidden ones included, relative and sorted.
std::vector<std::string> AllFiles(const std::filesystem::path& dir);
Message AckMessage(uint32_t value, uint8_t code = 1);
// Polls `done` until it holds or `timeoutMs` passed; its last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

struct SendOutcome {
    bool headerAccepted = false;
    uint64_t sent = 0;
    bool refused = false;          // a chunk announcement or a write was refused
    bool broken = false;           // the connection went away
    std::vector<Message> messages; // read on "PIPE00" at the acknowledgement points
    bool missedAck = false;        // no message came at an acknowledgement point
};

// One download as the program's worker makes it: "PIPE00" open the whole time, the header
// on a device handle of its own, then "PIPE03" and a device handle for the chunks.
class TransferSession {
public:
    explicit TransferSession(std::string socketPath);
    bool openEventPipe();
    std::optional<RawReply> sendHeader(const std::vector<uint8_t>& block);
    bool openDataPipes();
    // Sends stream[from, to) in chunks of at most 4,096 bytes, reading "PIPE00" after every
    // 65,536 bytes and at the end of the stream when `awaitAcks`.
    SendOutcome stream(const std::vector<uint8_t>& stream, size_t from, size_t to, bool awaitAcks,
                       uint32_t ackTimeoutMs = 5000);

    RawSettopClient& events() { return m_events; }
    RawSettopClient& data() { return m_data; }
    RawSettopClient& device() { return m_device; }

private:
    std::string m_socket;
    RawSettopClient m_events;
    RawSettopClient m_data;
    RawSettopClient m_device;
};

// Header, then the whole stream.
SendOutcome SendDownload(const std::string& socketPath, const std::vector<uint8_t>& header,
                         const std::vector<uint8_t>& stream, bool awaitAcks);

// A settop in a temporary folder; REVAZAVU_SETTOP_DIR points into it.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    SettopSimulator& settop() { return *m_settop; }
    std::string socket() const { return m_settop->socketPath(); }
    std::filesystem::path disk() const { return m_tmp->path() / "disk"; }
    std::filesystem::path root() const { return m_tmp->path(); }
    // A fresh settop on the same disk and socket.
    void restart(SimulatorConfig config);
    virtual SimulatorConfig config() const;

    std::unique_ptr<TempDir> m_tmp;
    std::unique_ptr<ScopedEnv> m_settopDir;
    std::unique_ptr<SettopSimulator> m_settop;
};

} // namespace revazavu::simtest
