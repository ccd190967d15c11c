/*
 * Routes a test's simulator through the virtual USB port when REVAZAVU_USB_SETTOP_SOCKET names a
 * socket, and otherwise leaves the config unchanged. StartOnTestPort chains the steps in order. It
 * redirects the config's socket, hooks cable changes so they wait for the port, starts the
 * simulator, and under the runner waits until the port shows the settop.
 */
#include "UsbPort.h"

#include "link/SettopDevice.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace revazavu::test {
namespace {

const char* UsbPortSocket() {
    const char* socket = std::getenv("REVAZAVU_USB_SETTOP_SOCKET");
    // An empty value counts as unset, so every helper here then behaves as outside the runner.
    return socket && *socket ? socket : nullptr;
}

} // namespace

bool PlaceOnUsbPort(SimulatorConfig& config) {
    const char* socket = UsbPortSocket();
    if (socket)
        config.socketPath = socket;
    return socket != nullptr;
}

void FollowCableOnUsbPort(SettopSimulator& sim) {
    if (UsbPortSocket())
        sim.setCableObserver([](bool plugged) { WaitUntilUsbPortShows(plugged); });
}

bool UsbPortShows(bool plugged) {
    // Under libumockdev-preload this folder is the virtual port's.
    std::error_code ec;
    bool node = false;
    // `node` becomes true if any bus folder has an entry. A missing /dev/bus/usb sets `ec` and
    // iterates nothing, which counts as no node.
    for (const auto& bus : std::filesystem::directory_iterator("/dev/bus/usb", ec))
        node = node || std::filesystem::directory_iterator(bus.path(), ec) !=
                           std::filesystem::directory_iterator();
    // Plugged needs both the node and a libusb candidate, while unplugged needs only the node to
    // be gone.
    return plugged ? node && !ListSettopCandidates().empty() : !node;
}

bool WaitUntilUsbPortShows(bool plugged) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Rechecks every 5 ms and gives up once 10 s have passed.
    while (!UsbPortShows(plugged)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::unique_ptr<SettopSimulator> StartOnTestPort(SimulatorConfig config, std::string* error) {
    const bool overUsb = PlaceOnUsbPort(config);
    // The observer is attached before start(), so the first cable change already waits for the
    // port.
    auto sim = std::make_unique<SettopSimulator>(std::move(config));
    FollowCableOnUsbPort(*sim);
    if (!sim->start(error))
        return nullptr;
    if (overUsb && !WaitUntilUsbPortShows(true)) {
        if (error)
            *error = "the virtual USB port never showed the settop";
        return nullptr;
    }
    return sim;
}

} // namespace revazavu::test
