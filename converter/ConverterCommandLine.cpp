/*
 * Turns the converter's arguments into a ConverterCommand, builds the usage text and flattens
 * messages onto one line. Parsing tries three forms in order: a lone help flag, the clip-thumbnail
 * form with two operands, then exactly four job arguments. Beyond counting them, nothing is
 * checked here.
 */
#include "converter/ConverterCommandLine.h"

#include "converter/StillFormat.h"

#include <string_view>

namespace revazavu {

Expected<ConverterCommand> ParseConverterArguments(std::span<const char* const> args) {
    ConverterCommand command;
    // Help is recognised only when it stands alone, so in the four-argument form a picture named
    // "-h" is still taken as a picture.
    if (args.size() == 1) {
        const std::string_view a(args[0]);
        if (a == "--help" || a == "-h") {
            command.showHelp = true;
            return command;
        }
    }
    if (args.size() == 3 && std::string_view(args[0]) == "--clip-thumbnail") {
        command.clipThumbnail = true;
        command.job.picturePath = args[1];
        command.job.workDirectory = args[2];
        return command;
    }
    // For example, three arguments not led by --clip-thumbnail give "expected 4 arguments (...),
    // got 3; see --help".
    if (args.size() != 4)
        return Failure{"expected 4 arguments (picture, output path, fit digit, work directory), "
                       "got " +
                       std::to_string(args.size()) + "; see --help"};
    // The fields are taken in command-line order, and the fit digit stays text until
    // ConvertPicture parses it.
    command.job = ConvertJob{args[0], args[1], args[2], args[3]};
    return command;
}

std::string ConverterUsage() {
    // The sizes come from the format constants, so the usage text always matches what is produced.
    const std::string frame =
        std::to_string(kStillFrame.width) + " x " + std::to_string(kStillFrame.height);
    const std::string thumb =
        std::to_string(kThumbnail.width) + " x " + std::to_string(kThumbnail.height);
    return "Usage: bmp2mpg PICTURE OUTPUT FIT WORKDIR\n"
           "       bmp2mpg --clip-thumbnail CLIP WORKDIR\n"
           "\n"
           "Converts a BMP, JPEG or GIF picture into a still for the settop.\n"
           "\n"
           "  PICTURE  the picture to convert (BMP, JPEG or GIF; of a GIF its first frame)\n"
           "  OUTPUT   where the still goes, normally WORKDIR/output.mpg: an MPEG-2 video\n"
           "           stream of one intra frame, " +
           frame +
           ", 4:3\n"
           "  FIT      0 = padding (whole picture, black bars), 1 = cropping (fill the screen)\n"
           "  WORKDIR  receives input2.ppm, the album thumbnail: " +
           thumb +
           ", RGB565 big-endian,\n"
           "           no header, " +
           std::to_string(kThumbnailBytes) +
           " bytes\n"
           "\n"
           "With --clip-thumbnail, WORKDIR receives input2.ppm made from the first picture of\n"
           "the MPEG clip CLIP instead, the picture filling the thumbnail.\n"
           "\n"
           "Outputs of an earlier run are removed first; on failure no output is left and one\n"
           "line on standard error names the file and the reason. Exit status 0 on success,\n"
           "1 when the conversion fails, 2 for a wrong command line.\n";
}

std::string OneLine(std::string message) {
    // Bytes 0x00 to 0x1F and DEL become '?'. The unsigned cast keeps bytes above 0x7F unchanged,
    // such as UTF-8 parts of a file name; as signed chars they would be negative and fall below
    // 0x20.
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return message;
}

} // namespace revazavu
