// CRC-32 and the slice checksum against values computed without the table, against literal
// values and against GNU cksum, on every method this machine can run (the table method always,
// so the fallback is checked even where folding is what the program uses).

#include "jobs/Checksum.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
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

const char* Name(CrcMethod method) {
    return method == CrcMethod::Folding ? "folding" : "slicing";
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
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
        WriteFile(dir / "f", data);
        EXPECT_EQ(SliceChecksumOfFile((dir / "f").string()), expected) << c.length;
    }
}

// Around the slice size and the tail a wide method leaves to its byte loop.
TEST(CrcMethodTest, EveryMethodGivesTheLiteralValues) {
    struct Case {
        size_t length;
        uint32_t crc;
        uint32_t sliceSum;
    };
    const Case cases[] = {
        {0, 0x00000000u, 0x00000000u},     {1, 0x2497D08Du, 0x2497D08Du},
        {65535, 0xC2405910u, 0xC2405910u}, {65536, 0xB728668Cu, 0xB728668Cu},
        {65537, 0xC8D291E7u, 0xFAF62728u}, {131073, 0xC8C750A5u, 0xA6F96848u},
    };
    ASSERT_EQ(AvailableCrcMethods().back(), CrcMethod::Slicing);
    for (CrcMethod method : AvailableCrcMethods()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(method)) + " " + std::to_string(c.length));
            const std::vector<uint8_t> data = Pattern(c.length);
            EXPECT_EQ(Crc32(method, data.data(), data.size()), c.crc);
            EXPECT_EQ(SliceChecksum(method, data.data(), data.size()), c.sliceSum);
            // Continued from a CRC over the first bytes, split where no lane boundary falls.
            const size_t head = std::min<size_t>(7, c.length);
            const uint32_t first = Crc32(method, data.data(), head);
            EXPECT_EQ(Crc32(method, data.data() + head, c.length - head, first), c.crc);

            test::TempDir dir;
            WriteFile(dir / "f", data);
            EXPECT_EQ(SliceChecksumOfFile(method, (dir / "f").string()), c.sliceSum);
        }
    }
}

// Files that end on, just past and just short of the reader's 1 MiB buffer.
TEST(CrcMethodTest, FileChecksumMatchesTheInMemoryOneAcrossReadBoundaries) {
    for (size_t length : {size_t{1} << 20, (size_t{1} << 20) + 1, (size_t{1} << 20) - 1,
                          (size_t{3} << 20) + 65537}) {
        const std::vector<uint8_t> data = Pattern(length);
        const uint32_t expected = SliceChecksum(CrcMethod::Slicing, data.data(), data.size());
        test::TempDir dir;
        WriteFile(dir / "f", data);
        for (CrcMethod method : AvailableCrcMethods())
            EXPECT_EQ(SliceChecksumOfFile(method, (dir / "f").string()), expected)
                << Name(method) << " " << length;
    }
}

// cksum runs the same CRC over the data followed by its length in bytes (least significant
// first, as few bytes as it needs) and complements the result.
TEST(CrcMethodTest, AgreesWithCksum) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{255}, size_t{65536}, size_t{100003}}) {
        const std::vector<uint8_t> data = Pattern(length);
        test::TempDir dir;
        WriteFile(dir / "f", data);
        const std::string command = "cksum < '" + (dir / "f").string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        unsigned long reported = 0;
        const int fields = std::fscanf(pipe, "%lu", &reported);
        ASSERT_EQ(::pclose(pipe), 0);
        ASSERT_EQ(fields, 1);

        std::vector<uint8_t> lengthBytes;
        for (size_t n = length; n != 0; n >>= 8)
            lengthBytes.push_back(static_cast<uint8_t>(n & 0xFF));
        for (CrcMethod method : AvailableCrcMethods()) {
            uint32_t crc = Crc32(method, data.data(), data.size());
            crc = Crc32(method, lengthBytes.data(), lengthBytes.size(), crc);
            EXPECT_EQ(~crc, reported) << Name(method) << " " << length;
        }
    }
}

TEST(SliceChecksumTest, UnreadableFileIsNamedInTheError) {
    std::string error;
    EXPECT_EQ(SliceChecksumOfFile("/no/such/file.rom", &error), std::nullopt);
    EXPECT_NE(error.find("/no/such/file.rom"), std::string::npos);
    // A folder opens but cannot be read.
    test::TempDir dir;
    error.clear();
    EXPECT_EQ(SliceChecksumOfFile(dir.str(), &error), std::nullopt);
    EXPECT_NE(error.find("Can't read " + dir.str()), std::string::npos) << error;
}

} // namespace
} // namespace revazavu
