/*
 * Test helpers for a scratch folder, scoped environment variables, reading text files and finding
 * test data. The two scoped types undo their effect in their destructors.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace revazavu::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "revazavu-test-XXXXXX").string();
    // mkdtemp overwrites the six Xs in place with a unique suffix and creates the folder with mode
    // 0700.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing, and a failed removal is ignored.
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // Records whether the variable existed, so the destructor can unset a variable that was absent
    // rather than set it to empty.
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    // getline drops each line's newline. A file that cannot be opened gives no lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::filesystem::path TestData(const std::string& relative) {
    const char* root = std::getenv("REVAZAVU_TESTDATA");
    // When the variable is unset, the relative default resolves against the current working
    // directory.
    return std::filesystem::path(root ? root : "tests/fixtures/testdata") / relative;
}

std::filesystem::path Fixture(const std::string& relative) {
    const char* root = std::getenv("REVAZAVU_FIXTURES");
    return std::filesystem::path(root ? root : "tests/fixtures") / relative;
}

} // namespace revazavu::test
