/*
 * Finds and opens a settop among USB devices and simulator sockets, or only the socket named by
 * $REVAZAVU_SETTOP. Candidates are listed afresh on each lookup and tried in order. Each is opened
 * through the transport its "usb:" or "sim:" prefix picks, and the first that opens wins. Failures
 * worth telling (no permission, another user's socket, an unsafe folder) come back in an invalid
 * handle that carries the path, and the text functions turn them into messages.
 */
#include "link/SettopDevice.h"

#include "link/SocketTransport.h"
#include "link/UsbTransport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace revazavu {
namespace {

constexpr std::string_view kUsbPrefix = "usb:";
constexpr std::string_view kSimPrefix = "sim:";

std::vector<std::string> SimulatorSockets() {
    namespace fs = std::filesystem;
    std::vector<std::string> sockets;
    std::error_code ec;
    // A fallback folder that fails its checks contributes no sockets at all.
    if (!SettopDirectoryProblem().empty())
        return sockets;
    fs::path dir = fs::absolute(SettopDirectory(), ec);
    if (ec)
        return sockets;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".sock")
            sockets.push_back(it->path().string());
    }
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

// Failures the user is told about instead of "not connected".
bool Explained(LinkError failure) {
    return failure == LinkError::NoPermission || failure == LinkError::UnsafeFolder ||
           failure == LinkError::ForeignPeer;
}

// Accepts exactly PIPE00 to PIPE03.
bool IsPipeName(std::string_view name) {
    return name.size() == 6 && name.substr(0, 5) == "PIPE0" && name[5] >= '0' && name[5] <= '3';
}

SettopHandle OpenDevicePipe(const std::string& devicePath, std::string_view pipeName) {
    std::string fullPath = devicePath;
    // For example "<device>" with "PIPE01" names the handle "<device>\PIPE01", while the transport
    // receives device path and pipe name apart.
    if (!pipeName.empty())
        fullPath.append("\\").append(pipeName);
    std::unique_ptr<Transport> transport;
    std::string_view view = devicePath;
    LinkError failure = LinkError::NoDevice;
    // A path with neither prefix opens nothing and keeps NoDevice, so it ends as a plain invalid
    // handle.
    if (view.starts_with(kSimPrefix))
        transport =
            SocketTransport::open(std::string(view.substr(kSimPrefix.size())), pipeName, &failure);
    else if (view.starts_with(kUsbPrefix))
        transport = UsbTransport::open(devicePath, pipeName, &failure);
    // Only explained failures keep the path in the handle; any other gives a default invalid
    // handle, which callers report as not connected.
    if (!transport)
        return Explained(failure) ? SettopHandle::failed(failure, devicePath) : SettopHandle();
    return SettopHandle(std::move(transport), std::move(fullPath));
}

} // namespace

std::string SettopOpenFailureText(LinkError failure, const std::string& path) {
    if (failure == LinkError::UnsafeFolder) {
        // The folder's own checks give the exact reason; the general sentence covers a folder that
        // passes them by the time the text is made.
        std::string why = PrivateFolderProblem(path, ::getuid(), false);
        if (why.empty())
            why = "the settop folder " + path + " was not this user's alone";
        return why + "; settop sockets in it are not used";
    }
    if (failure == LinkError::ForeignPeer) {
        std::string_view socket = path;
        if (socket.starts_with(kSimPrefix))
            socket.remove_prefix(kSimPrefix.size());
        return "the settop socket " + std::string(socket) +
               " is served by another user; nothing is sent to it";
    }
    if (failure != LinkError::NoPermission)
        return {};
    return "settop found on USB but no permission to open it (" + path + "); the udev rule " +
           SETTOP_UDEV_RULE + " gives the logged-in user access to it";
}

std::string SettopNotFoundText(LinkError failure, const std::string& path) {
    std::string text = SettopOpenFailureText(failure, path);
    return text.empty() ? "STB Not Connected (looked at " + SettopLookupPlaces() + ")" : text;
}

std::string NamedSettopSocket() {
    const char* named = std::getenv("REVAZAVU_SETTOP");
    if (!named || !*named)
        return {};
    std::string_view path = named;
    if (path.starts_with(kSimPrefix))
        path.remove_prefix(kSimPrefix.size());
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // A path that cannot be made absolute is returned as it was named, without the prefix.
    return ec ? std::string(path) : absolute.string();
}

std::string SettopLookupPlaces() {
    const std::string named = NamedSettopSocket();
    return named.empty() ? "USB and " + SettopDirectory() : named;
}

std::vector<std::string> ListSettopCandidates() {
    if (const std::string named = NamedSettopSocket(); !named.empty())
        return {std::string(kSimPrefix) + named};
    std::vector<std::string> candidates = UsbTransport::listDevices();
    for (const std::string& socket : SimulatorSockets())
        candidates.push_back(std::string(kSimPrefix) + socket);
    return candidates;
}

SettopHandle FindSettopDevice(std::string_view interfaceClass) {
    if (interfaceClass != SETTOP_INTERFACE_CLASS)
        return {};
    SettopHandle refused;
    for (const std::string& path : ListSettopCandidates()) {
        SettopHandle handle = OpenDevicePipe(path, {});
        if (handle)
            return handle;
        // Keeps the first explained refusal but goes on, so a later candidate that opens still
        // wins over it.
        if (Explained(handle.openError()) && refused.path().empty())
            refused = std::move(handle);
    }
    // A named socket is looked for only where it was named: the folder does not matter then.
    if (refused.path().empty() && NamedSettopSocket().empty()) {
        // Only when nothing opened, nothing was explained and no socket was named does an unsafe
        // fallback folder become the reason, with the folder as the handle's path.
        if (const std::string folder = SettopDirectory(); !SettopDirectoryProblem().empty())
            return SettopHandle::failed(LinkError::UnsafeFolder, folder);
    }
    return refused;
}

SettopHandle OpenSettopDevice() {
    return FindSettopDevice(SETTOP_INTERFACE_CLASS);
}

bool ProbeSettopDevice(std::string* pathOut, LinkError* failure) {
    SettopHandle handle = OpenSettopDevice();
    if (failure)
        *failure = handle.openError();
    if (!handle) {
        // On a plain not-found failure pathOut is left untouched.
        if (pathOut && Explained(handle.openError()))
            *pathOut = handle.path();
        return false;
    }
    if (pathOut)
        *pathOut = handle.path();
    return true;
}

SettopHandle OpenSettopPipe(std::string_view pipeName) {
    std::string devicePath;
    LinkError failure = LinkError::NoDevice;
    if (!IsPipeName(pipeName))
        return {};
    // A settop this user may not open is told apart from none, so the window can say why.
    if (!ProbeSettopDevice(&devicePath, &failure))
        return Explained(failure) ? SettopHandle::failed(failure, devicePath) : SettopHandle();
    // The pipe opens on the device path the probe found, in a second open; a settop gone in
    // between yields a plain invalid handle unless its failure is explained.
    return OpenDevicePipe(devicePath, pipeName);
}

SettopHandle OpenSettopPath(const std::string& path) {
    size_t slash = path.rfind('\\');
    // Only a final segment that is a valid pipe name splits the path; a backslash followed by
    // anything else stays part of the device path.
    if (slash != std::string::npos && IsPipeName(std::string_view(path).substr(slash + 1)))
        return OpenDevicePipe(path.substr(0, slash), std::string_view(path).substr(slash + 1));
    return OpenDevicePipe(path, {});
}

} // namespace revazavu
