// info: what the selection panel knows of a file, with no settop needed.

#include "cli/Commands.h"
#include "cli/Record.h"
#include "cli/StderrPorts.h"
#include "jobs/FileDescription.h"
#include "media/GenreTable.h"
#include "media/MediaUi.h"
#include "media/Mp3Codes.h"
#include "media/Mp3File.h"

#include <cstdio>

namespace revazavu::cli {

namespace {

constexpr const char* INFO_HELP =
    "Usage: revazavu-cli info [--json] FILE...\n"
    "Prints what is known of each FILE: its kind and size, and for an MP3 song its play time,\n"
    "bit rate, sampling rate, version, layer, channel mode, frames, VBR, Xing quality, tag kind\n"
    "and size, the ID3v1 fields, genre name and track. One \"key: value\" per line (a blank\n"
    "line between files), or with --json an array of objects. No settop is needed.\n";

const char* KindName(int kind) {
    switch (kind) {
    case KIND_MP3:
        return "mp3";
    case KIND_FIRMWARE:
        return "firmware";
    case KIND_PICTURE:
        return "picture";
    case KIND_MPEG:
        return "mpeg";
    case KIND_DVD:
        return "dvd";
    default:
        return "none";
    }
}

const char* TagKindName(int kind) {
    switch (kind) {
    case TAG_ID3V1:
        return "ID3v1";
    case TAG_ID3V2:
        return "ID3v2";
    default:
        return "none";
    }
}

// Gives "-" for an index outside the table, such as -1 or 3 in a three-name table, instead of
// reading past either end.
template <typename Names> const char* NameOf(const Names& names, int index) {
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : "-";
}

void AddSong(Record& record, const CMp3File& mp3) {
    record.number("play_seconds", mp3.m_nSeconds);
    record.number("bitrate", mp3.m_nBitrate);
    record.number("sample_rate", mp3.m_nSampleRate);
    record.text("version", NameOf(VERSION_NAMES, mp3.m_nVersion));
    record.text("layer", NameOf(LAYER_NAMES, mp3.m_nLayer));
    record.text("channel_mode", NameOf(CHANNEL_MODE_NAMES, mp3.m_nChannelMode));
    record.number("frames", mp3.m_nFrames);
    record.flag("vbr", mp3.m_bVbr != 0);
    // All ones: the Xing header has no quality (or there is no Xing header).
    if (mp3.m_nXingQuality != 0xFFFFFFFFu)
        record.number("xing_quality", mp3.m_nXingQuality);
    record.text("tag_kind", TagKindName(mp3.m_nTagKind));
    record.number("tag_size", mp3.m_nTagSize);
    // The ID3v1 fields, genre and track are printed only for an ID3v1 tag; an ID3v2 tag or no tag
    // stops after its kind and size.
    if (mp3.m_nTagKind != TAG_ID3V1)
        return;
    const Id3v1Tag& tag = mp3.m_tag;
    record.text("title", TagFieldText(tag.title));
    record.text("artist", TagFieldText(tag.artist));
    record.text("album", TagFieldText(tag.album));
    record.text("year", TagFieldText(tag.year));
    // ID3v1.1 keeps the track in the comment's last bytes.
    const int track = tag.track();
    // When a track number is present, the comment is cut at TRACK_MARKER bytes so the track bytes
    // are not read as text; otherwise all 30 bytes of the comment are used.
    record.text("comment",
                TagFieldText(std::span(tag.comment, track ? Id3v1Tag::TRACK_MARKER : 30)));
    record.text("genre", GenreName(tag.genre));
    record.number("track", track);
}

} // namespace

int InfoCommand(const Args& args) {
    bool json = false;
    std::vector<std::string> files;
    // A --help anywhere on the line wins, even after file names. Any other word starting with "-"
    // is a usage error.
    for (const std::string& word : args) {
        if (IsHelp(word)) {
            std::fputs(INFO_HELP, stdout);
            return EXIT_DONE;
        }
        if (word == "--json")
            json = true;
        else if (word.starts_with("-"))
            return UsageError("info", "unknown option " + word);
        else
            files.push_back(word);
    }
    if (files.empty())
        return UsageError("info", "name the files to describe");
    int result = EXIT_DONE;
    std::vector<Record> records;
    StderrMediaUi media;
    for (const std::string& path : files) {
        const FileDescription file = DescribeFile(path);
        Record record;
        record.text("path", path);
        record.text("kind", KindName(file.kind));
        record.number("size", int64_t(file.length));
        // Such a file makes the exit status 1, but it is still listed when a problem was given and
        // it has bytes. A file of no kind with no problem text, or one of length 0, is skipped
        // entirely.
        if (file.kind == KIND_NONE || !file.problem.empty()) {
            result = EXIT_FAILED;
            Fail(EXIT_FAILED, file.problem.empty() ? path + ": not a kind of file the settop takes"
                                                   : file.problem);
            if (file.problem.empty() || file.length == 0)
                continue;
        }
        if (file.kind == KIND_MP3) {
            // Parse errors are printed by StderrMediaUi. When the song cannot be read, the record
            // keeps only its path, kind and size.
            CMp3File mp3(path, &media);
            if (mp3.m_bRead)
                AddSong(record, mp3);
        }
        records.push_back(std::move(record));
    }
    // Records are printed only after every file has been looked at, so all messages on standard
    // error come before any output.
    if (json) {
        PrintJsonArray(stdout, records);
    } else {
        for (size_t i = 0; i < records.size(); ++i) {
            if (i)
                std::fputs("\n", stdout);
            records[i].printLines(stdout);
        }
    }
    return result;
}

} // namespace revazavu::cli
