#include "jobs/FileDescription.h"

#include "jobs/DownloaderState.h"
#include "media/MediaUi.h"
#include "media/Mp3File.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

// Keeps what the analysis would have said to the user, so the caller can say it once.
class CollectedMessage : public MediaUi {
public:
    void showMessage(const std::string& text) override {
        if (m_text.empty())
            m_text = text;
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// A frame header with a real layer and sampling rate; a renamed picture or text has none.
bool HoldsMpegAudio(const CMp3File& mp3) {
    return mp3.m_nLayer >= 1 && mp3.m_nLayer <= 3 && mp3.m_nSampleRate > 0;
}

void TakeUpSong(FileDescription& d) {
    CollectedMessage messages;
    CMp3File mp3(d.path, &messages);
    if (!mp3.m_bRead)
        return;
    Mp3Facts facts;
    facts.seconds = mp3.m_nSeconds;
    facts.bitrate = mp3.m_nBitrate;
    facts.sampleRate = mp3.m_nSampleRate;
    facts.tagKind = mp3.m_nTagKind;
    if (mp3.m_nTagKind == TAG_ID3V1) {
        facts.tag = mp3.m_tag;
        const auto bytes = mp3.m_tag.bytes();
        std::copy(bytes.begin(), bytes.end(), facts.tagImage.begin());
    }
    d.mp3 = facts;
    if (HoldsMpegAudio(mp3))
        d.kind = KIND_MP3;
    else
        d.problem = d.path + " is not an MP3 song (no MPEG audio frame in it)";
}

} // namespace

FileDescription DescribeFile(const std::string& path) {
    FileDescription d;
    d.path = path;
    // Opened for reading as the worker will: a folder, a device or a file without read
    // permission is found out here, not half-way through a batch.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        if (fd >= 0)
            ::close(fd);
        d.problem = "Can't open " + path + " !!!";
        return d;
    }
    d.length = static_cast<uint64_t>(st.st_size);
    if (IsFirmwareCandidate(path)) {
        const ssize_t n = ::pread(fd, d.fwHeader.data(), d.fwHeader.size(), 0);
        if (n < 0)
            d.fwHeader = {};
    }
    ::close(fd);
    if (d.length == 0) {
        d.problem = path + " download file size is zero";
        return d;
    }

    TakeUpSong(d);
    if (d.mp3)
        return d;
    if (IsFirmwareCandidate(path)) {
        if (HasFirmwareSignature(d.fwHeader))
            d.kind = KIND_FIRMWARE;
        else
            d.problem = path + " is not a firmware image for this settop";
    } else if (IsPictureName(path)) {
        d.kind = KIND_PICTURE;
    } else if (IsMpegName(path)) {
        d.kind = KIND_MPEG;
    } else if (IsDvdName(path)) {
        d.kind = KIND_DVD;
    } else {
        d.problem = path + " is not a file this program can send";
    }
    return d;
}

void TakeUpDescription(JobInputs& inputs, const FileDescription& description) {
    inputs.selPath = description.path;
    inputs.fileKind = description.kind;
    inputs.fwHeader = description.fwHeader;
    if (description.mp3) {
        inputs.tagImage = description.mp3->tagImage;
        inputs.selSeconds = description.mp3->seconds;
    }
}

} // namespace revazavu
