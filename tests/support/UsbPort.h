#pragma once
// A test's simulator behind the virtual USB port. Under `revazavu-settop-usb --external` the
// runner presents whatever listens on $REVAZAVU_USB_SETTOP_SOCKET as a USB device; a fixture
// puts its simulator there (away from the settop directory, so that the program reaches it
// through libusb only) and lets unplug and replug return once the port agrees, as they do
// on the socket. Outside the runner nothing changes.

#include "settop/SettopSimulator.h"

#include <memory>
#include <string>

namespace revazavu::test {

// True under the runner: `config` then listens where the runner looks.
bool PlaceOnUsbPort(SimulatorConfig& config);
// Makes the simulator's unplug and replug wait for the port (before start()).
void FollowCableOnUsbPort(SettopSimulator& sim);
// Whether the port shows the settop as `plugged`: its node, and for a plugged settop
// libusb's list too (which follows udev's events).
bool UsbPortShows(bool plugged);
bool WaitUntilUsbPortShows(bool plugged);

// Starts a simulator on `config` where the program under test reaches it: on the virtual USB
// port under the runner (once the port shows it), else on its socket. Null, with the reason in
// `error`, when it does not start.
std::unique_ptr<SettopSimulator> StartOnTestPort(SimulatorConfig config, std::string* error);

} // namespace revazavu::test
