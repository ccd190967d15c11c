/*
 * Builds the byte-level inputs the settop tests send, and drives transfers the way the program's
 * worker does. Header blocks, chunk descriptors and acknowledgement messages are laid out here by
 * hand. TransferSession keeps an event handle open, sends the header on a handle of its own, then
 * announces each chunk on a device handle before writing it on a data pipe. SimulatorTest builds
 * the temporary folder, then the environment variable, then the settop, and removes them in
 * reverse order.
 */
#include "SimTestSupport.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace revazavu::simtest {
namespace fs = std::filesystem;
namespace {

// Stores v big-endian: Be32At(b, 0x100, 70512) writes 00 01 13 70 at 0x100..0x103.
void Be32At(std::vector<uint8_t>& block, size_t offset, uint32_t v) {
    block[offset] = static_cast<uint8_t>(v >> 24);
    block[offset + 1] = static_cast<uint8_t>(v >> 16);
    block[offset + 2] = static_cast<uint8_t>(v >> 8);
    block[offset + 3] = static_cast<uint8_t>(v);
}

// The CRC is shifted most-significant bit first from a start of zero, with no bit reflection and
// no final inversion. An empty range gives 0.
uint32_t BitwiseCrc(const uint8_t* data, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

} // namespace

// Every gap between fields stays zero. The name is cut at 255 bytes, so the byte at 0xFF, just
// before totalLength, is always zero. The tag fills 0x10C..0x18B and the type fills 0x190..0x193.
std::vector<uint8_t> HeaderBlock(const HeaderFields& f) {
    std::vector<uint8_t> block(512, 0);
    std::copy_n(f.name.begin(), std::min<size_t>(f.name.size(), 255), block.begin());
    Be32At(block, 0x100, f.totalLength);
    Be32At(block, 0x104, f.duration);
    Be32At(block, 0x108, f.fileDate);
    std::copy(f.tag.begin(), f.tag.end(), block.begin() + 0x10C);
    Be32At(block, 0x18C, f.listIndex);
    std::copy(f.type.begin(), f.type.end(), block.begin() + 0x190);
    Be32At(block, 0x198, f.width);
    Be32At(block, 0x19C, f.height);
    Be32At(block, 0x1A0, f.targetAddress);
    Be32At(block, 0x1A4, f.checksum);
    return block;
}

// The count goes little-endian into bytes 3 and 4, so Descriptor(4096) is {0, 0, 0, 0x00, 0x10,
// 0}.
std::vector<uint8_t> Descriptor(uint16_t count) {
    return {0, 0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0};
}

// Adds the CRC of each 65,536-byte slice, with 32-bit wrap-around. For 70,000 bytes that is
// CRC(first 65,536) + CRC(last 4,464); no data gives 0.
uint32_t ReferenceSliceChecksum(const std::vector<uint8_t>& data) {
    uint32_t sum = 0;
    for (size_t offset = 0; offset < data.size(); offset += 65536)
        sum += BitwiseCrc(data.data() + offset, std::min<size_t>(65536, data.size() - offset));
    return sum;
}

// Each output byte is the top byte of a linear congruential step. Equal (n, seed) always give
// equal bytes, and a longer run begins with the shorter one.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    uint32_t x = 0x9E3779B9u ^ seed;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Any error, a missing dir included, quietly ends the walk with what was found so far. Sorting
// lets tests compare the result against a literal list.
std::vector<std::string> AllFiles(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            out.push_back(fs::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// value goes big-endian into bytes 0..3, then the code, then three zeros: AckMessage(65536) is {0,
// 1, 0, 0, 1, 0, 0, 0}.
Message AckMessage(uint32_t value, uint8_t code) {
    return {static_cast<uint8_t>(value >> 24),
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value),
            code,
            0,
            0,
            0};
}

// Only the 5 ms sleeps count toward timeoutMs, not the time done takes. Because done is asked once
// more at the end, a timeout of 0 checks twice without sleeping.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; !done() && waited < timeoutMs; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TransferSession::TransferSession(std::string socketPath) : m_socket(std::move(socketPath)) {}

bool TransferSession::openEventPipe() {
    return m_events.open(m_socket, "PIPE00");
}

std::optional<RawReply> TransferSession::sendHeader(const std::vector<uint8_t>& block) {
    RawSettopClient device;
    if (!device.open(m_socket, ""))
        return std::nullopt;
    return device.control(HEADER, block);
}

bool TransferSession::openDataPipes() {
    return m_data.open(m_socket, "PIPE03") && m_device.open(m_socket, "");
}

// Each chunk is announced on the device handle before it is written on the data pipe. A missing
// reply sets broken; a status other than 1 or a short count sets refused; either stops the loop.
// out.sent is set only after a whole chunk went through, so a refusal on the first chunk leaves it
// 0 even when from is not.
SendOutcome TransferSession::stream(const std::vector<uint8_t>& stream, size_t from, size_t to,
                                    bool awaitAcks, uint32_t ackTimeoutMs) {
    SendOutcome out;
    out.headerAccepted = true;
    size_t sent = from;
    while (sent < to) {
        size_t chunk = std::min<size_t>(4096, to - sent);
        auto announced = m_device.control(DATA, Descriptor(static_cast<uint16_t>(chunk)));
        if (!announced) {
            out.broken = true;
            break;
        }
        if (announced->status != 1) {
            out.refused = true;
            break;
        }
        auto written = m_data.write(
            std::vector<uint8_t>(stream.begin() + sent, stream.begin() + sent + chunk));
        if (!written) {
            out.broken = true;
            break;
        }
        if (written->status != 1 || written->count != chunk) {
            out.refused = true;
            break;
        }
        sent += chunk;
        out.sent = sent;
        // Acknowledgement points are the multiples of 65,536 and the end of the whole stream, not
        // to. So 70,512 bytes read after 65,536 and after 70,512, and a slice ending at 32,768
        // reads nothing. A time-out or a message that isn't 8 bytes counts as missed.
        if (awaitAcks && (sent % 65536 == 0 || sent == stream.size())) {
            auto message = m_events.read(8, ackTimeoutMs);
            if (!message || message->status != 0 || message->bytes.size() != 8) {
                out.missedAck = true;
                break;
            }
            Message m;
            std::copy_n(message->bytes.begin(), 8, m.begin());
            out.messages.push_back(m);
        }
    }
    return out;
}

// If the event pipe won't open, or the header isn't accepted with a count of 512, every flag stays
// false, headerAccepted included. Only a failure to open the data pipes sets broken.
SendOutcome SendDownload(const std::string& socketPath, const std::vector<uint8_t>& header,
                         const std::vector<uint8_t>& stream, bool awaitAcks) {
    TransferSession session(socketPath);
    SendOutcome out;
    if (!session.openEventPipe())
        return out;
    auto accepted = session.sendHeader(header);
    if (!accepted || accepted->status != 1 || accepted->count != 512)
        return out;
    if (!session.openDataPipes()) {
        out.broken = true;
        return out;
    }
    return session.stream(stream, 0, stream.size(), awaitAcks);
}

SimulatorConfig SimulatorTest::config() const {
    SimulatorConfig c;
    c.diskDir = disk().string();
    return c;
}

void SimulatorTest::SetUp() {
    m_tmp = std::make_unique<TempDir>();
    m_settopDir =
        std::make_unique<ScopedEnv>("REVAZAVU_SETTOP_DIR", (m_tmp->path() / "settop").string());
    m_settop = std::make_unique<SettopSimulator>(config());
    std::string error;
    ASSERT_TRUE(m_settop->start(&error)) << error;
}

void SimulatorTest::TearDown() {
    m_settop.reset();
    m_settopDir.reset();
    m_tmp.reset();
}

// The old settop is destroyed before the new one is built, so the two never exist at once on the
// same socket and disk.
void SimulatorTest::restart(SimulatorConfig c) {
    m_settop.reset();
    m_settop = std::make_unique<SettopSimulator>(std::move(c));
    std::string error;
    ASSERT_TRUE(m_settop->start(&error)) << error;
}

} // namespace revazavu::simtest
