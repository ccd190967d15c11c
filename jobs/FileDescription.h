#pragma once
// What the program knows of one local file before it is sent: its kind, its length, for a
// song the facts of its analysis, for a firmware candidate its first 32 bytes. Read once per
// file and handed on, so no later step opens or parses the file again to find the same.

#include "jobs/DownloadHeader.h"
#include "jobs/FileClassifier.h"
#include "media/Id3v1Tag.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace revazavu {

struct Mp3Facts {
    int seconds = 0;
    int bitrate = 0;    // bits per second
    int sampleRate = 0; // Hz
    int tagKind = 0;    // TAG_NONE, TAG_ID3V1, TAG_ID3V2
    Id3v1Tag tag{};     // all zero without an ID3v1 tag
    TagImage tagImage{};
};

struct FileDescription {
    std::string path;
    FileKind kind = KIND_NONE;
    uint64_t length = 0;
    // Empty when the file can be sent; otherwise the whole message for the user, naming the
    // file and the reason.
    std::string problem;
    // Set for names that end in one of the spellings of ".mp3" once the file could be read,
    // whether or not it holds MPEG audio.
    std::optional<Mp3Facts> mp3;
    // The first 32 bytes of a firmware candidate (".bin", ".BIN"); zero for any other name.
    std::array<uint8_t, 32> fwHeader{};

    bool sendable() const { return problem.empty() && kind != KIND_NONE; }
};

struct JobInputs;

// The description into the inputs a job reads: path, kind, and for a song its tag image and
// play time (without an ID3v1 tag the image is all zero), for firmware its first bytes.
void TakeUpDescription(JobInputs& inputs, const FileDescription& description);

// Opens and reads the file once. Never shows anything: what is wrong is in `problem`.
FileDescription DescribeFile(const std::string& path);

} // namespace revazavu
