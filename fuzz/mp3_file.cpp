// Fuzz target: MP3 analysis and ID3 tag handling on arbitrary bytes. The bytes become a song
// file (in memory-backed /dev/shm where there is one); the target analyses it, reads its tags
// again, then cuts the tag and writes a new one, checking what must hold for any input.
// The regression suite runs the same entry point over the inputs kept from past findings.

#include "media/GenreTable.h"
#include "media/Mp3File.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using revazavu::CMp3File;

class ScratchSong {
public:
    ScratchSong() {
        const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        m_path = std::string(dir ? dir : "/tmp") + "/revazavu-fuzz-" + std::to_string(::getpid()) +
                 ".mp3";
    }
    ~ScratchSong() { ::unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

    void write(const uint8_t* data, size_t size) const {
        int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Require(fd >= 0);
        for (size_t done = 0; done < size;) {
            ssize_t n = ::write(fd, data + done, size - done);
            Require(n > 0);
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }

    static void Require(bool ok) {
        if (!ok)
            std::abort();
    }

private:
    std::string m_path;
};

int64_t FileSize(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    off_t size = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    return size;
}

void CheckStreamFields(const CMp3File& song, size_t size) {
    auto require = ScratchSong::Require;
    require(song.m_bRead == (size > 0 ? 1u : 0u));
    require(song.m_nFileLength == static_cast<int64_t>(size));
    require(song.m_nTagKind >= 0 && song.m_nTagKind <= 2);
    require(song.m_nVersion >= 0 && song.m_nVersion <= 4);
    require(song.m_nLayer >= 0 && song.m_nLayer <= 4);
    require(song.m_nChannelMode >= 0 && song.m_nChannelMode <= 3);
    require(song.m_nBitrate >= 0 && song.m_nSampleRate >= 0 && song.m_nSeconds >= 0);
    require(song.m_nBitrate > 0 || song.m_nSeconds == 0);
    if (song.m_nTagKind == revazavu::TAG_ID3V1)
        require(song.m_pszGenre != nullptr &&
                std::strcmp(song.m_pszGenre, revazavu::GenreName(song.m_tag.genre)) == 0);
    else
        require(song.m_pszGenre == nullptr);
}

// Cut whatever tag there is, append a new one, and read the result back.
void CheckTagEdit(CMp3File& song) {
    auto require = ScratchSong::Require;
    const int64_t before = FileSize(song.path());
    int64_t expected = before;
    if (song.m_nTagKind == revazavu::TAG_ID3V1)
        expected = before - 128;
    else if (song.m_nTagKind == revazavu::TAG_ID3V2)
        expected = before > song.m_nTagSize ? before - song.m_nTagSize : 0;
    require(song.RemoveTag() == 0);
    require(FileSize(song.path()) == expected);

    revazavu::SetTagField(song.m_tag.title, "fuzz");
    song.m_tag.genre = 17;
    song.m_nTrack = 9;
    require(song.WriteTag());
    require(FileSize(song.path()) == expected + 128);

    CMp3File again(song.path());
    require(again.m_nTagKind == revazavu::TAG_ID3V1 && again.m_nTagSize == 128);
    require(std::memcmp(&again.m_tag, &song.m_tag, sizeof song.m_tag) == 0);
    require(again.m_nTrack == 9 && std::strcmp(again.m_pszGenre, "Rock") == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchSong scratch;
    scratch.write(data, size);

    CMp3File song(scratch.path());
    CheckStreamFields(song, size);
    if (!song.m_bRead)
        return 0;

    // Reading the tags again on the closed object gives what construction found.
    const int32_t kind = song.m_nTagKind, tagSize = song.m_nTagSize, track = song.m_nTrack;
    const revazavu::Id3v1Tag tag = song.m_tag;
    ScratchSong::Require(song.ReadTags());
    ScratchSong::Require(song.m_nTagKind == kind && song.m_nTagSize == tagSize &&
                         song.m_nTrack == track && std::memcmp(&song.m_tag, &tag, sizeof tag) == 0);

    CheckTagEdit(song);
    return 0;
}
