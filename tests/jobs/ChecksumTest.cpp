// CRC-32 and the slice checksum against values computed without the table.

#include "jobs/Checksum.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace revazavu {
namespace {

// Bit-at-a-time CRC with the same parameters, as an independent reference.
uint32_t BitwiseCrc(const uint8_t* data, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

TEST(Crc32Test, KnownValues) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Crc32(abc, 3), 0x2C17398Cu);
    EXPECT_EQ(Crc32(abc, 0), 0u);
    const CrcTable table = BuildCrcTable();
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x04C11DB7u);
    EXPECT_EQ(table[255], 0xB1F740B4u);
}

TEST(SliceChecksumTest, SumsTheCrcOfEverySixtyFourKilobyteSlice) {
    struct Case {
        size_t length;
        std::vector<size_t> slices;
    };
    const Case cases[] = {
        {1, {1}},
        {65536, {65536}},
        {131072, {65536, 65536}},
        {131073, {65536, 65536, 1}},
        {278656, {65536, 65536, 65536, 65536, 16512}}, // a database file
        {70000, {65536, 4464}},                        // a DVD file
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = Pattern(c.length);
        uint32_t expected = 0;
        size_t offset = 0;
        for (size_t s : c.slices) {
            expected += BitwiseCrc(data.data() + offset, s);
            offset += s;
        }
        ASSERT_EQ(offset, c.length);
        EXPECT_EQ(SliceChecksum(data.data(), data.size()), expected) << c.length;

        test::TempDir dir;
        std::ofstream(dir / "f", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
        EXPECT_EQ(SliceChecksumOfFile((dir / "f").string()), expected) << c.length;
    }
}

TEST(SliceChecksumTest, UnreadableFileIsNamedInTheError) {
    std::string error;
    EXPECT_EQ(SliceChecksumOfFile("/no/such/file.rom", &error), std::nullopt);
    EXPECT_NE(error.find("/no/such/file.rom"), std::string::npos);
}

} // namespace
} // namespace revazavu
