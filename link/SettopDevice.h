#pragma once
// Finding the settop and opening its device or one of its pipes. Nothing is cached: every
// open looks the settop up again. Lookups return the path inside the handle, so threads
// never share a path buffer.

#include "link/SettopHandle.h"

#include <string>
#include <string_view>
#include <vector>

namespace revazavu {

// Opens the first candidate of the interface class that opens: USB devices in libusb's
// order, then simulator sockets sorted by name. Invalid handle when none opens.
SettopHandle FindSettopDevice(std::string_view interfaceClass);
SettopHandle OpenSettopDevice();
// True when a settop device opens; `pathOut` (optional) gets its path. When none opens,
// `failure` (optional) tells a settop found on USB that this user may not open
// (LinkError::NoPermission, its path in `pathOut`) from none found (LinkError::NoDevice).
bool ProbeSettopDevice(std::string* pathOut = nullptr, LinkError* failure = nullptr);
// A fresh lookup, then "<device path>\<pipeName>". A settop found on USB that this user may
// not open gives an invalid handle whose openError() is LinkError::NoPermission.
SettopHandle OpenSettopPipe(std::string_view pipeName);
// Opens exactly this device or pipe path ("sim:/..." or "usb:..." with an optional "\PIPE0n").
SettopHandle OpenSettopPath(const std::string& path);

// The udev rule shipped with the program that gives the logged-in user the settop.
inline constexpr const char* SETTOP_UDEV_RULE = "70-revazavu-settop.rules";
// What the user is told about a failed open: for NoPermission "settop found on USB but no
// permission to open it" with the device path and the udev rule; empty for anything else,
// which callers report as not connected.
std::string SettopOpenFailureText(LinkError failure, const std::string& path);

// Where simulator sockets live: $REVAZAVU_SETTOP_DIR, else $XDG_RUNTIME_DIR/revazavu-settop,
// else /tmp/revazavu-settop-<uid>.
std::string SettopDirectory();
// $REVAZAVU_SETTOP names one simulator socket (a path, or "sim:<path>"); when set it is the
// only candidate, so a script can pick one simulator among several and a settop on USB
// does not take its place. Empty when unset.
std::string NamedSettopSocket();
// Where a lookup looks, for "STB Not Connected (looked at ...)": "USB and <folder>", or the
// named socket.
std::string SettopLookupPlaces();
// Device paths of every candidate in lookup order (opened or not).
std::vector<std::string> ListSettopCandidates();

} // namespace revazavu
