// tag set / tag remove: the tag editor's Save and Remove on a song's ID3v1 tag.

#include "cli/Commands.h"
#include "cli/StderrPorts.h"
#include "media/GenreTable.h"
#include "media/MediaUi.h"
#include "media/Mp3File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace revazavu::cli {

namespace {

constexpr const char* TAG_HELP =
    "Usage: revazavu-cli tag set FILE [--title T] [--artist A] [--album A] [--year Y]\n"
    "                                 [--comment C] [--genre NAME]\n"
    "       revazavu-cli tag remove FILE\n"
    "set writes the song's ID3v1 tag as the tag editor's Save does: the old tag (ID3v1 or a\n"
    "leading ID3v2) goes first, fields not given keep what the old ID3v1 tag held, texts\n"
    "longer than their field are cut. remove cuts the tag from the file.\n";

// The genre box's row for a name ("unknown" is row 0), or -1 when no genre has that name.
int GenreRow(const std::string& name) {
    const auto names = GenreNames();
    for (size_t row = 0; row < names.size(); ++row)
        if (strcasecmp(names[row], name.c_str()) == 0)
            return int(row);
    return -1;
}

} // namespace

int TagCommand(const Args& args) {
    if (args.empty())
        return UsageError("tag", "say set or remove, and the file");
    if (IsHelp(args[0])) {
        std::fputs(TAG_HELP, stdout);
        return EXIT_DONE;
    }
    const std::string& action = args[0];
    if (action != "set" && action != "remove")
        return UsageError("tag", "unknown action " + action);
    std::string path;
    std::map<std::string, std::string> fields;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (IsHelp(word)) {
            std::fputs(TAG_HELP, stdout);
            return EXIT_DONE;
        }
        if (word.starts_with("--") && action == "set") {
            static const char* known[] = {"title", "artist", "album", "year", "comment", "genre"};
            const std::string key = word.substr(2);
            if (std::find_if(std::begin(known), std::end(known),
                             [&](const char* k) { return key == k; }) == std::end(known))
                return UsageError("tag", "unknown option " + word);
            if (i + 1 >= args.size())
                return UsageError("tag", word + " needs a text");
            fields[key] = args[++i];
        } else if (word.starts_with("-")) {
            return UsageError("tag", "unknown option " + word);
        } else if (path.empty()) {
            path = word;
        } else {
            return UsageError("tag", "name one file");
        }
    }
    if (path.empty())
        return UsageError("tag", "name the song");
    int genreRow = -2;
    if (const auto genre = fields.find("genre"); genre != fields.end()) {
        genreRow = GenreRow(genre->second);
        if (genreRow < 0)
            return UsageError("tag", "no genre is called " + genre->second);
    }

    StderrMediaUi media;
    CMp3File mp3(path, &media);
    if (!mp3.m_bRead) {
        if (!media.failed)
            Fail(EXIT_FAILED, path + " is not an MP3 song");
        return EXIT_FAILED;
    }
    if (action == "remove")
        return mp3.RemoveTag() == 0 ? EXIT_DONE : EXIT_FAILED;

    // The editor shows the old tag; what the user did not change is saved as it was.
    const Id3v1Tag old = mp3.m_tag;
    // One tag only: when the old one cannot be cut, nothing is appended (the file would end
    // in two tags); the file has said what failed.
    if (mp3.RemoveTag() != 0)
        return EXIT_FAILED;
    Id3v1Tag& tag = mp3.m_tag;
    tag.clear();
    const auto field = [&](const char* key, std::span<const char> before) {
        const auto given = fields.find(key);
        return given != fields.end() ? given->second : TagFieldText(before);
    };
    SetTagField(tag.album, field("album", old.album));
    SetTagField(tag.artist, field("artist", old.artist));
    SetTagField(tag.comment, field("comment", old.comment));
    SetTagField(tag.title, field("title", old.title));
    SetTagField(tag.year, field("year", old.year));
    const bool hadTag = old.hasId();
    tag.genre = GenreByteFromCombo(genreRow >= -1 ? genreRow
                                   : hadTag       ? GenreComboIndex(old.genre)
                                                  : -1);
    return mp3.WriteTag() ? EXIT_DONE : EXIT_FAILED;
}

} // namespace revazavu::cli
