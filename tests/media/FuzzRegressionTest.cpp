// Inputs kept from fuzzing, and the whole MP3 test data, run through the fuzz target's own entry
// point (which aborts on any broken rule), so past findings stay mended in every build.

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace revazavu {
namespace {

namespace fs = std::filesystem;

fs::path Fixtures() {
    const char* root = std::getenv("REVAZAVU_FIXTURES");
    return root ? fs::path(root) : fs::path("tests/fixtures");
}

int RunFolder(const fs::path& dir) {
    int count = 0;
    if (!fs::is_directory(dir))
        return count;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++count;
    }
    return count;
}

TEST(Mp3FuzzRegressions, KeptInputs) {
    EXPECT_GT(RunFolder(Fixtures() / "media" / "fuzz-regressions"), 0);
}

TEST(Mp3FuzzRegressions, SeedCorpus) {
    EXPECT_GT(RunFolder(test::TestData("mp3")), 0);
}

} // namespace
} // namespace revazavu
