#pragma once
// The bytes of one job's data stream, in order: the prefix block (if any), the first file,
// the second file (if any). A chunk may span any of the boundaries.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace revazavu {

class StreamSource {
public:
    enum class Fill {
        Ok,
        SecondFileMissing, // the second file cannot be opened
        EndedEarly,        // a file gave fewer bytes than the stream needs (it shrank)
        ReadFailed,
    };

    StreamSource(std::vector<uint8_t> prefix, std::string firstPath, std::string secondPath);
    // Opens the first file; false when it cannot be opened.
    bool open();
    // Length of the first file as opened (0 before open()).
    uint64_t firstFileLength() const { return m_firstLength; }
    // Fills `out` with the next bytes of the stream; on failure `failedPath` names the file.
    Fill fill(std::span<uint8_t> out, std::string& failedPath);

private:
    using File = std::unique_ptr<FILE, int (*)(FILE*)>;
    bool hasSecond() const { return m_secondPath != " " && !m_secondPath.empty(); }
    Fill readFile(uint8_t* out, size_t n, std::string& failedPath);

    std::vector<uint8_t> m_prefix;
    size_t m_prefixSent = 0;
    std::string m_firstPath;
    std::string m_secondPath;
    File m_file{nullptr, &std::fclose};
    bool m_onSecond = false;
    uint64_t m_firstLength = 0;
    uint64_t m_firstRead = 0;
};

} // namespace revazavu
