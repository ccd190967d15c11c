// revazavu-probe: finds the settop the way the program does and prints its status block.
// Handy to check a udev rule, a cable or a running simulator without opening the window.

#include "jobs/ControlRequests.h"
#include "jobs/SettopStatus.h"
#include "link/SettopDevice.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A DownloaderUi that has no window: status text and messages go to standard error, and progress
// and button state are dropped.
class PrintingUi : public revazavu::DownloaderUi {
public:
    void setStatusText(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void refreshDisplay() override {}
    void setProgress(int) override {}
    void setProgressText(const std::string&) override {}
    void showMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void setDownloadCaption(const std::string&) override {}
    void setDownloadEnabled(bool) override {}
    void setTreeEnabled(bool) override {}
};

} // namespace

int main(int argc, char** argv) {
    using namespace revazavu;
    // Only the first argument is looked at; any other arguments are ignored.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: revazavu-probe\n"
                    "Finds the settop (USB first, then simulator sockets in %s)\n"
                    "and prints its status.\n",
                    SettopDirectory().c_str());
        return 0;
    }
    std::string path;
    LinkError failure = LinkError::NoDevice;
    if (!ProbeSettopDevice(&path, &failure)) {
        // The probe has filled in `failure` and `path` to say what was tried and why it failed.
        std::printf("%s\n", SettopNotFoundText(failure, path).c_str());
        return 1;
    }
    std::printf("STB Connected: %s\n", path.c_str());
    PrintingUi ui;
    std::array<uint8_t, STATUS_BLOCK_SIZE> block{};
    // ReadRequest returns how many bytes came back, and only those bytes are decoded. A failed
    // decode exits with 2, which tells it apart from exit 1 when no settop is found.
    uint32_t got = ReadRequest(ui, REQ_STATUS, block.size(), block.data());
    auto status = DecodeSettopStatus(std::span(block.data(), got));
    if (!status) {
        std::printf("Status read failed (%u of %zu bytes)\n", got, block.size());
        return 2;
    }
    std::printf("Model: %s\n", status->modelText().c_str());
    std::printf("Disk: %u MB / %u MB free\n", status->totalMB, status->freeMB);
    // Pairs favourite list i with album i on one line. The 500 is fixed text; it is not read from
    // the settop.
    for (size_t i = 0; i < FAVOURITE_LISTS; ++i)
        std::printf("FAV %zu: %4u / 500 songs   Album %zu: %4u / 500 pictures\n", i + 1,
                    status->favSongs[i], i + 1, status->albumPhotos[i]);
    return 0;
}
