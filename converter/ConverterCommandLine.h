#pragma once
// The converter's command line, as the download jobs write it:
//   bmp2mpg "<picture>" "<work directory>/output.mpg"  <fit digit> "<work directory>"
// and, for the thumbnail of an MPEG clip:
//   bmp2mpg --clip-thumbnail "<clip>" "<work directory>"

#include "converter/Expected.h"
#include "converter/PictureConverter.h"

#include <span>
#include <string>

namespace revazavu {

struct ConverterCommand {
    bool showHelp = false;
    bool clipThumbnail = false; // job holds the clip as its picture and the work directory
    ConvertJob job;             // when !showHelp; the fit digit is checked by ConvertPicture
};

// `args` without the program's name. "--help" or "-h" alone asks for the usage text; otherwise
// "--clip-thumbnail" and two more; otherwise exactly four arguments, taken as they are (a
// picture may be named "-h").
Expected<ConverterCommand> ParseConverterArguments(std::span<const char* const> args);

std::string ConverterUsage();

// The message on one line: control characters (a newline in a file name) become '?'.
std::string OneLine(std::string message);

} // namespace revazavu
