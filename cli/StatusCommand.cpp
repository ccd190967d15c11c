// status: finds the settop as the window does and prints what its status block says.

#include "cli/Commands.h"
#include "cli/Record.h"
#include "cli/StderrPorts.h"
#include "jobs/ControlRequests.h"
#include "jobs/SettopStatus.h"
#include "link/SettopDevice.h"

#include <array>
#include <cstdio>

namespace revazavu::cli {

namespace {

constexpr const char* STATUS_HELP =
    "Usage: revazavu-cli status [--json]\n"
    "Finds the settop (USB first, then simulator sockets in $REVAZAVU_SETTOP_DIR, or only the\n"
    "socket --settop PATH names) and prints\n"
    "whether it is connected, its model, capacity and free space, the songs in each favourite\n"
    "list and the pictures in each album. Exits with 1 when no settop answers.\n";

// With --json the record is one JSON object on one line; otherwise it is printed as "key: value"
// lines.
void Print(const Record& record, bool json) {
    if (json)
        std::printf("%s\n", record.json().c_str());
    else
        record.printLines(stdout);
}

} // namespace

int StatusCommand(const Args& args) {
    bool json = false;
    for (const std::string& word : args) {
        if (IsHelp(word)) {
            std::fputs(STATUS_HELP, stdout);
            return EXIT_DONE;
        }
        // Any word other than --json or --help is a usage error; --json given twice is accepted.
        if (word != "--json")
            return UsageError("status", "unknown argument " + word);
        json = true;
    }
    Record record;
    std::string path;
    LinkError failure = LinkError::NoDevice;
    // Even with no settop, "connected: false" is printed on standard output so a script still gets
    // a record. The reason goes to standard error and the exit status is 1.
    if (!ProbeSettopDevice(&path, &failure)) {
        record.flag("connected", false);
        Print(record, json);
        return Fail(EXIT_FAILED, SettopNotFoundText(failure, path));
    }
    StderrDownloaderUi ui;
    std::array<uint8_t, STATUS_BLOCK_SIZE> block{};
    // Messages from the request go to standard error through this ui.
    const uint32_t got = ReadRequest(ui, REQ_STATUS, uint32_t(block.size()), block.data());
    const auto status = DecodeSettopStatus(std::span(block.data(), got));
    // When the block cannot be decoded, nothing is printed on standard output; standard error gets
    // the device and the byte count, such as "0 of" the block size.
    if (!status) {
        return Fail(EXIT_FAILED, "Status read failed on " + path + " (" + std::to_string(got) +
                                     " of " + std::to_string(block.size()) + " bytes)");
    }
    record.flag("connected", true);
    record.text("device", path);
    record.text("model", status->modelText());
    record.number("capacity_mb", status->totalMB);
    record.number("free_mb", status->freeMB);
    // One key per list, fav1_songs and so on up to FAVOURITE_LISTS, and then album1_pictures and
    // the rest in the same way.
    for (size_t i = 0; i < FAVOURITE_LISTS; ++i)
        record.number("fav" + std::to_string(i + 1) + "_songs", status->favSongs[i]);
    for (size_t i = 0; i < FAVOURITE_LISTS; ++i)
        record.number("album" + std::to_string(i + 1) + "_pictures", status->albumPhotos[i]);
    Print(record, json);
    return EXIT_DONE;
}

} // namespace revazavu::cli
