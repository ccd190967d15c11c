#pragma once
// One MP3 file, analysed when the object is made: the tags (an ID3v2 header at the start, an
// ID3v1 tag at the end), the first frame header after them and what follows from it (version,
// layer, bit rate, sampling rate, channel mode, frame count, Xing or VBRI header, playing time).
// The object is short-lived: make it for one selection or one file of a download, read the
// fields, let it go. Test `m_bRead` before any other field.
//
// Lengths and frame counts are 64-bit, so songs of 256 MiB and more (where eight times the
// length no longer fits 32 bits) still get their true playing time.

#include "media/Id3v1Tag.h"
#include "media/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace revazavu {

class MediaUi;

inline constexpr int32_t TAG_NONE = 0;
inline constexpr int32_t TAG_ID3V1 = 1; // ID3v1 tag at the end (whether or not ID3v2 leads)
inline constexpr int32_t TAG_ID3V2 = 2; // ID3v2 header at the start and no ID3v1 tag

class CMp3File {
public:
    // Analyses the file at `path` unless its name does not end in ".mp3" (any letter case).
    // An open failure is told to `ui` (may be null) as "Can't open <path> !!!".
    explicit CMp3File(std::string path, MediaUi* ui = nullptr);
    virtual ~CMp3File();
    CMp3File(const CMp3File&) = delete;
    CMp3File& operator=(const CMp3File&) = delete;

    // The four bytes as a big-endian unsigned number.
    static uint32_t ReadBigEndian32(std::span<const uint8_t, 4> bytes);

    // Detects the tags again and fills the tag fields; false when the file cannot be read.
    bool ReadTags();
    // Cuts the tag from the file: truncates an ID3v1 tag, or rewrites the file without its
    // leading ID3v2 header (beside the old one, replaced in one step). Returns 0, or -1 after
    // telling "Can't Write ID3Tag : <path> !!!" or why the cut was refused; on failure the
    // file is unchanged. Refused: a file that another program changed while it was cut (what
    // that program wrote would be lost), and a rewrite of a file with more than one hard link
    // (the names would part). `beforeCommit` runs just before the cut is made final (tests
    // change the file there).
    int RemoveTag(const std::function<void()>& beforeCommit = {});
    // Appends `m_tag` as an ID3v1 tag. On failure tells "Can't Write ID3Tag : <path> !!!",
    // leaves the file as it was and returns false.
    bool WriteTag();

    const std::string& path() const { return m_strPath; }

    int32_t m_nTagKind = TAG_NONE;
    int32_t m_nTagSize = 0; // 128 for ID3v1; for ID3v2 its whole size with its 10-byte header
    uint32_t m_bRead = 0;   // 1 once opened, found non-empty and analysed
    Id3v1Tag m_tag{};       // the ID3v1 tag, all zero when there is none
    const char* m_pszGenre = nullptr; // name of the tag's genre byte; null without ID3v1 tag
    int32_t m_nTrack = 0;             // ID3v1.1 track number, else 0
    int16_t m_nLayer = 0;             // 1..3, 4 for the reserved layer code
    int32_t m_nBitrate = 0;           // bits per second; 0 when not determined
    int32_t m_nSampleRate = 0;        // Hz; 0 for the reserved code
    int32_t m_nSeconds = 0;           // playing time; 0 when the bit rate is 0
    int32_t m_nChannelMode = 0;       // 0..3 as in the frame header
    int64_t m_nFileLength = 0;        // bytes, tags included
    int64_t m_nFrames = 0;            // from a Xing or VBRI header, counted, or estimated
    uint32_t m_nXingQuality = 0;      // all ones when there is no quality in a Xing header
    int16_t m_nVersion = 0;           // 1 MPEG-1, 2 MPEG-2, 3 reserved, 4 MPEG-2.5
    int16_t m_bVbr = 0; // 1 for a variable rate: a Xing or VBRI header, or frames that differ

private:
    // What turns the first frame's frames into seconds: its header codes and where it starts.
    struct Timing {
        int versionCode = 0;
        int layerCode = 0;
        int sampleIndex = 0;
        int64_t sync = 0;
    };

    bool AnalyseFrame(int64_t start);
    void ScaleLowSampleRate();
    void DecodeXing(const uint8_t* xing);
    void DecodeVbri(const uint8_t* vbri);
    void DecodeConstantRate(int bitrateIndex);
    void TimeVariableRate(int64_t byteCount);
    void TimeByFrames();
    int TimingSamplesPerFrame() const;
    int TimingSampleRate() const;
    int64_t AudioEnd() const;
    void ClearTag();
    void ShowMessage(const std::string& text) const;
    void ShowWriteFailure() const;
    void ShowRemovalRefusal(const std::string& reason) const;

    UniqueFd m_file;          // read-only while the constructor analyses; closed after
    int32_t m_nId3v2Size = 0; // a leading ID3v2 header's whole size, whatever the tag kind
    Timing m_timing;
    std::string m_strPath;
    MediaUi* m_pUi = nullptr;
};

} // namespace revazavu
