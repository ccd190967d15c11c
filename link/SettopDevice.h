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
// True when a settop device opens; `pathOut` (optional) gets its path.
bool ProbeSettopDevice(std::string* pathOut = nullptr);
// A fresh lookup, then "<device path>\<pipeName>".
SettopHandle OpenSettopPipe(std::string_view pipeName);
// Opens exactly this device or pipe path ("sim:/..." or "usb:..." with an optional "\PIPE0n").
SettopHandle OpenSettopPath(const std::string& path);

// Where simulator sockets live: $REVAZAVU_SETTOP_DIR, else $XDG_RUNTIME_DIR/revazavu-settop,
// else /tmp/revazavu-settop-<uid>.
std::string SettopDirectory();
// Device paths of every candidate in lookup order (opened or not).
std::vector<std::string> ListSettopCandidates();

} // namespace revazavu
