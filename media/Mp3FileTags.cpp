// The tag side of CMp3File: detecting the ID3v1 tag and the ID3v2 header, cutting them and
// appending a new ID3v1 tag.

#include "media/FileIo.h"
#include "media/FileReplace.h"
#include "media/GenreTable.h"
#include "media/Mp3File.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

constexpr int kTagBytes = 128;
constexpr int kId3v2HeaderBytes = 10;

// Opens a regular file; the descriptor is invalid for anything else.
UniqueFd OpenRegular(const std::string& path, int flags, struct stat& info) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd && (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        fd.reset();
    return fd;
}

bool StartsWith(const uint8_t* bytes, const char* id) {
    return std::memcmp(bytes, id, 3) == 0;
}

// ID3v2 header: "ID3", version (2 bytes), flags, then the size as four 7-bit groups, most
// significant first; the header occupies that size plus its own 10 bytes.
int32_t Id3v2TotalSize(const uint8_t* header) {
    int32_t size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (header[i] & 0x7F);
    return size + kId3v2HeaderBytes;
}

bool TailIsTag(int fd, int64_t length) {
    uint8_t id[3];
    return length >= kTagBytes && ReadAt(fd, length - kTagBytes, id, 3) == 3 &&
           StartsWith(id, "TAG");
}

} // namespace

bool CMp3File::ReadTags() {
    UniqueFd own;
    struct stat info {};
    int fd = m_file.get();
    if (!m_file) {
        own = OpenRegular(m_strPath, O_RDONLY, info);
        fd = own.get();
    }
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;

    ClearTag();
    m_nTagKind = TAG_NONE;
    m_nTagSize = 0;
    m_nId3v2Size = 0;
    uint8_t head[kId3v2HeaderBytes];
    int64_t got = ReadAt(fd, 0, head, sizeof head);
    if (got < 0)
        return false;
    if (got < kId3v2HeaderBytes)
        return true;
    if (StartsWith(head, "ID3")) {
        m_nId3v2Size = Id3v2TotalSize(head);
        m_nTagKind = TAG_ID3V2;
        m_nTagSize = m_nId3v2Size;
    }

    const int64_t length = info.st_size;
    if (length < kTagBytes)
        return true;
    got = ReadAt(fd, length - kTagBytes, &m_tag, kTagBytes);
    if (got < 0)
        return false;
    if (got < kTagBytes || !m_tag.hasId()) {
        m_tag.clear();
        return true;
    }
    // An ID3v1 tag wins over a leading ID3v2 header: the settop only knows ID3v1.
    m_nTagKind = TAG_ID3V1;
    m_nTagSize = kTagBytes;
    m_pszGenre = GenreName(m_tag.genre);
    m_nTrack = m_tag.track();
    return true;
}

int CMp3File::RemoveTag(const std::function<void()>& beforeCommit) {
    struct stat info {};
    UniqueFd fd = OpenRegular(m_strPath, O_RDWR, info);
    if (!fd) {
        ShowWriteFailure();
        return -1;
    }
    const int64_t length = info.st_size;
    // Each cut checks that the tag it was told of is still there, so a file changed since it
    // was analysed never loses audio.
    if (m_nTagKind == TAG_ID3V1 && TailIsTag(fd.get(), length)) {
        if (beforeCommit)
            beforeCommit();
        // Bytes appended since the tail was read would go with the tag.
        struct stat now {};
        if (::fstat(fd.get(), &now) != 0 || now.st_size != info.st_size ||
            now.st_mtim.tv_sec != info.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != info.st_mtim.tv_nsec) {
            ShowRemovalRefusal("another program changed it while its tag was cut");
            return -1;
        }
        if (::ftruncate(fd.get(), length - kTagBytes) != 0) {
            ShowWriteFailure();
            return -1;
        }
    } else if (m_nTagKind == TAG_ID3V2) {
        uint8_t id[3];
        if (ReadAt(fd.get(), 0, id, 3) == 3 && StartsWith(id, "ID3")) {
            // Cutting from the front means rewriting the whole song; it is written beside the
            // old one and takes its place only once complete.
            fd.reset();
            const ReplaceResult result = ReplaceWithTail(m_strPath, m_nTagSize, beforeCommit);
            if (!result.replaced) {
                if (result.refusal.empty())
                    ShowWriteFailure();
                else
                    ShowRemovalRefusal(result.refusal);
                return -1;
            }
            m_nId3v2Size = 0;
        }
    }
    ClearTag();
    m_nTagKind = TAG_NONE;
    m_nTagSize = 0;
    return 0;
}

bool CMp3File::WriteTag() {
    struct stat info {};
    UniqueFd fd = OpenRegular(m_strPath, O_RDWR, info);
    if (!fd) {
        ShowWriteFailure();
        return false;
    }
    std::memcpy(m_tag.id, "TAG", 3);
    if (m_nTrack != 0) {
        m_tag.comment[Id3v1Tag::TRACK_MARKER] = 0;
        m_tag.comment[Id3v1Tag::TRACK] = static_cast<char>(m_nTrack);
    }
    const int64_t length = info.st_size;
    if (!WriteAt(fd.get(), length, &m_tag, kTagBytes) || ::fsync(fd.get()) != 0) {
        // Take back whatever part of the tag got written (a full disk stops it halfway).
        (void)!::ftruncate(fd.get(), length);
        ShowWriteFailure();
        return false;
    }
    m_nTagKind = TAG_ID3V1;
    m_nTagSize = kTagBytes;
    m_pszGenre = GenreName(m_tag.genre);
    return true;
}

void CMp3File::ClearTag() {
    m_tag.clear();
    m_pszGenre = nullptr;
    m_nTrack = 0;
}

void CMp3File::ShowWriteFailure() const {
    ShowMessage("Can't Write ID3Tag : " + m_strPath + " !!!");
}

void CMp3File::ShowRemovalRefusal(const std::string& reason) const {
    ShowMessage("Can't remove the tag of " + m_strPath + " : " + reason +
                "; the file is left as it was");
}

} // namespace revazavu
