/*
 * Sends requests over the settop's control channel. RequestTransfer and ReadRequest open a fresh
 * device through SendControl, which puts failures on the status line and turns them into a count
 * of 0. RequestTransferOn uses a handle the caller already holds and returns the raw result
 * without touching the user interface.
 */
#include "jobs/ControlRequests.h"

#include "link/SettopDevice.h"

namespace revazavu {
namespace {

uint32_t SendControl(DownloaderUi& ui, uint32_t ioctlCode, uint32_t code, uint32_t length,
                     void* data) {
    // If opening fails, the status line is first set to the open failure and refreshed, then left
    // reading that the request failed, so both failure paths end on the same text.
    SettopHandle device = OpenSettopDevice();
    if (!device) {
        ui.setStatusText("Open device handle failed!");
        ui.refreshDisplay();
        ui.setStatusText("Requesting data transfer failed!");
        return 0;
    }
    IoResult r = device.control(ioctlCode, MakeTransferRequest(code, length, data), data);
    if (!r.ok) {
        ui.setStatusText("Requesting data transfer failed!");
        ui.refreshDisplay();
        return 0;
    }
    return r.count;
}

} // namespace

uint32_t RequestTransfer(DownloaderUi& ui, uint32_t code, uint32_t length, const void* payload) {
    // The request only reads the payload; the control call takes one buffer for both ways.
    return SendControl(ui, IOCTL_SETTOP_REQUEST, code, length, const_cast<void*>(payload));
}

IoResult RequestTransferOn(SettopHandle& device, uint32_t code, uint32_t length,
                           const void* payload) {
    void* data = const_cast<void*>(payload);
    return device.control(IOCTL_SETTOP_REQUEST, MakeTransferRequest(code, length, data), data);
}

uint32_t ReadRequest(DownloaderUi& ui, uint32_t code, uint32_t length, void* buffer) {
    return SendControl(ui, IOCTL_SETTOP_READ, code, length, buffer);
}

} // namespace revazavu
