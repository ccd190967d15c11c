/*
 * Produces one job's stream into caller buffers. fill copies the rest of the prefix, reads the
 * first file up to the length measured at open, then switches once to the second file. open must
 * succeed first, and the counters carry the position from one chunk to the next.
 */
#include "jobs/StreamSource.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace revazavu {

StreamSource::StreamSource(std::vector<uint8_t> prefix, std::string firstPath,
                           std::string secondPath)
    : m_prefix(std::move(prefix)), m_firstPath(std::move(firstPath)),
      m_secondPath(std::move(secondPath)) {}

bool StreamSource::open() {
    m_file.reset(std::fopen(m_firstPath.c_str(), "rb"));
    if (!m_file)
        return false;
    struct stat st {};
    // If fstat fails, the length stays 0, and with a second file the first then contributes no
    // bytes.
    if (::fstat(::fileno(m_file.get()), &st) == 0)
        m_firstLength = static_cast<uint64_t>(st.st_size);
    return true;
}

StreamSource::Fill StreamSource::readFile(uint8_t* out, size_t n, std::string& failedPath) {
    size_t got = std::fread(out, 1, n, m_file.get());
    if (got == n)
        return Fill::Ok;
    failedPath = m_onSecond ? m_secondPath : m_firstPath;
    // After a short fread, ferror tells a read error from an early end of file.
    return std::ferror(m_file.get()) ? Fill::ReadFailed : Fill::EndedEarly;
}

StreamSource::Fill StreamSource::fill(std::span<uint8_t> out, std::string& failedPath) {
    uint8_t* p = out.data();
    size_t need = out.size();
    if (m_prefixSent < m_prefix.size()) {
        size_t n = std::min(need, m_prefix.size() - m_prefixSent);
        std::memcpy(p, m_prefix.data() + m_prefixSent, n);
        m_prefixSent += n;
        p += n;
        need -= n;
    }
    if (need == 0)
        return Fill::Ok;
    if (!m_onSecond && hasSecond()) {
        // The first file's share ends at its length as measured when the job started.
        uint64_t left = m_firstLength - m_firstRead;
        size_t n = static_cast<size_t>(std::min<uint64_t>(need, left));
        if (n > 0) {
            if (Fill f = readFile(p, n, failedPath); f != Fill::Ok)
                return f;
            m_firstRead += n;
            p += n;
            need -= n;
        }
        if (need == 0)
            return Fill::Ok;
        m_file.reset(std::fopen(m_secondPath.c_str(), "rb"));
        // The flag is set even when the open fails, so later calls name the second file too.
        m_onSecond = true;
        if (!m_file) {
            failedPath = m_secondPath;
            return Fill::SecondFileMissing;
        }
    }
    // Reached with no file when open() was not called or failed.
    if (!m_file) {
        failedPath = m_onSecond ? m_secondPath : m_firstPath;
        return Fill::ReadFailed;
    }
    return readFile(p, need, failedPath);
}

} // namespace revazavu
