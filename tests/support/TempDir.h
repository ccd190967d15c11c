#pragma once
// A fresh folder under the system's temporary directory, removed with everything in it.

#include <filesystem>
#include <string>
#include <vector>

namespace revazavu::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// The lines of a text file (a history log), without their ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// Path of a file of the shared test data ("mp3/xing.mp3", "pictures/hopper.jpg").
std::filesystem::path TestData(const std::string& relative);
// Path of a file the project made for its tests ("lame/mpeg2-cbr.mp3", "clips/...").
std::filesystem::path Fixture(const std::string& relative);

} // namespace revazavu::test
