// How a job's data stream is cut into chunks: prefix, first file, second file.

#include "jobs/StreamSource.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

namespace revazavu {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

void Write(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
}

class StreamSourceTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string first = (dir / "output.mpg").string();
    std::string second = (dir / "input2.ppm").string();
};

TEST_F(StreamSourceTest, SwitchesFilesInsideTheChunkThatCrossesTheFirstPart) {
    // A first part of 51,200 bytes (prefix + 50,688) and a second file of 10,000 bytes.
    const auto prefix = Bytes(512, 1);
    const auto a = Bytes(50688, 2);
    const auto b = Bytes(10000, 3);
    Write(first, a);
    Write(second, b);
    StreamSource source(prefix, first, second);
    ASSERT_TRUE(source.open());

    std::vector<uint8_t> stream;
    std::string failed;
    const size_t total = 512 + a.size() + b.size();
    std::vector<uint8_t> chunk(4096);
    for (size_t sent = 0; sent < total; sent += chunk.size()) {
        chunk.resize(std::min<size_t>(4096, total - sent));
        ASSERT_EQ(source.fill(chunk, failed), StreamSource::Fill::Ok) << sent;
        if (sent == 49152) {
            // 2,048 bytes of the first file, then 2,048 of the second.
            EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + 2048, a.end() - 2048));
            EXPECT_TRUE(std::equal(chunk.begin() + 2048, chunk.end(), b.begin()));
        }
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    std::vector<uint8_t> expected = prefix;
    expected.insert(expected.end(), a.begin(), a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(stream, expected);
}

TEST_F(StreamSourceTest, PrefixAndBothFilesFitOneChunk) {
    // A first file shorter than a chunk's remainder: the prefix must still lead the stream.
    const auto prefix = Bytes(512, 9);
    Write(first, Bytes(100, 4));
    Write(second, Bytes(200, 5));
    StreamSource source(prefix, first, second);
    ASSERT_TRUE(source.open());
    std::vector<uint8_t> chunk(812);
    std::string failed;
    ASSERT_EQ(source.fill(chunk, failed), StreamSource::Fill::Ok);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), chunk.begin()));
    EXPECT_EQ(chunk[512], Bytes(100, 4)[0]);
    EXPECT_EQ(chunk[612], Bytes(200, 5)[0]);
}

TEST_F(StreamSourceTest, FailuresNameTheFile) {
    Write(first, Bytes(1000, 1));
    std::string failed;
    std::vector<uint8_t> chunk(2000);

    StreamSource missingSecond({}, first, second);
    ASSERT_TRUE(missingSecond.open());
    EXPECT_EQ(missingSecond.fill(chunk, failed), StreamSource::Fill::SecondFileMissing);
    EXPECT_EQ(failed, second);

    // A file that is shorter than the stream needs is never padded with stale bytes.
    StreamSource shrunk({}, first, " ");
    ASSERT_TRUE(shrunk.open());
    EXPECT_EQ(shrunk.fill(chunk, failed), StreamSource::Fill::EndedEarly);
    EXPECT_EQ(failed, first);

    StreamSource absent({}, (dir / "none.mp3").string(), " ");
    EXPECT_FALSE(absent.open());
}

} // namespace
} // namespace revazavu
