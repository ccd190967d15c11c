/*
 * Finds settops on USB through libusb and gives each caller a transport bound either to the device
 * handle, for vendor control requests, or to one of the four pipes. All transports for one device
 * path share one registry-kept session that holds the opened handle and the claimed interface.
 * OpenSession reuses that session until a transfer reports the device gone, its usbfs node
 * vanishes or another device takes the port. When the last transport and the registry drop a
 * session, CloseSession releases the interface and closes it. Interrupt reads keep the unread rest
 * of a packet in the session, per pipe, for the next read of that pipe.
 */
#include "link/UsbTransport.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace revazavu {
namespace {

// The settop's interface: vendor class with exactly these four endpoints.
constexpr uint8_t kInterfaceClass = 0xFF;
// Position n here is pipe n, so PIPEnn maps to the nth address; the high bit 0x80 marks an IN
// endpoint, read() accepts only those and write() only the others.
constexpr std::array<uint8_t, 4> kEndpoints = {0x81, 0x01, 0x82, 0x02};
constexpr std::array<std::string_view, 4> kPipeNames = {"PIPE00", "PIPE01", "PIPE02", "PIPE03"};

constexpr uint8_t kRequestTypeOut = 0x40; // vendor, device, host to device
constexpr uint8_t kRequestTypeIn = 0xC0;  // vendor, device, device to host
constexpr uint8_t kRequestOut = 0x10;
constexpr uint8_t kRequestIn = 0x0C;
// Control requests wait as long as a write with no timeout of its own.
constexpr unsigned kControlTimeoutMs = LINK_REPLY_LIMIT_MS;

// libusb is set up once, on first use, and never torn down; if setup fails, every caller sees a
// null context and finds no devices.
libusb_context* Context() {
    static libusb_context* context = [] {
        libusb_context* c = nullptr;
        return libusb_init(&c) == 0 ? c : nullptr;
    }();
    return context;
}

// LIBUSB_ERROR_PIPE is the device stalling the endpoint or request, so it reads as a refusal
// rather than a broken link.
LinkError ToLinkError(int rc) {
    switch (rc) {
    case LIBUSB_ERROR_NO_DEVICE:
        return LinkError::NoDevice;
    case LIBUSB_ERROR_TIMEOUT:
        return LinkError::Timeout;
    case LIBUSB_ERROR_PIPE:
        return LinkError::Refused;
    default:
        return LinkError::Failed;
    }
}

struct UsbIdFilter {
    int vendor = -1;
    int product = -1;
};

// REVAZAVU_USB_ID "1234:abcd" gives vendor 0x1234 and product 0xabcd; if both parts do not parse,
// the filter stays at -1 and matches every device.
UsbIdFilter ReadIdFilter() {
    UsbIdFilter f;
    if (const char* id = std::getenv("REVAZAVU_USB_ID")) {
        unsigned v = 0, p = 0;
        if (std::sscanf(id, "%4x:%4x", &v, &p) == 2) {
            f.vendor = static_cast<int>(v);
            f.product = static_cast<int>(p);
        }
    }
    return f;
}

// Bus 3 with ports 1 then 4 gives "usb:3-1.4"; if the port query fails, n is negative and the path
// ends at "usb:3-".
std::string DevicePath(libusb_device* dev) {
    std::array<uint8_t, 8> ports{};
    int n = libusb_get_port_numbers(dev, ports.data(), static_cast<int>(ports.size()));
    std::string path = "usb:" + std::to_string(libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            path += '.';
        path += std::to_string(ports[static_cast<size_t>(i)]);
    }
    return path;
}

struct SettopInterface {
    int number = -1;
    std::array<bool, 4> interruptEndpoint{};
    std::array<uint16_t, 4> maxPacket{};
};

// The settop's interface in the active configuration, if the device has one.
std::optional<SettopInterface> FindSettopInterface(libusb_device* dev) {
    // Falls back to configuration 0 when the active one cannot be read.
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(dev, &config) != 0 &&
        libusb_get_config_descriptor(dev, 0, &config) != 0)
        return std::nullopt;
    std::optional<SettopInterface> found;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& d = itf.altsetting[a];
            if (d.bInterfaceClass != kInterfaceClass || d.bNumEndpoints != kEndpoints.size())
                continue;
            SettopInterface s;
            s.number = d.bInterfaceNumber;
            bool all = true;
            for (size_t e = 0; e < kEndpoints.size(); ++e) {
                bool present = false;
                for (int k = 0; k < d.bNumEndpoints; ++k) {
                    const libusb_endpoint_descriptor& ep = d.endpoint[k];
                    if (ep.bEndpointAddress == kEndpoints[e]) {
                        present = true;
                        // Each flag and size goes in at the endpoint's index in kEndpoints, so
                        // read() can look them up by pipe number.
                        s.interruptEndpoint[e] =
                            (ep.bmAttributes & 0x3) == LIBUSB_TRANSFER_TYPE_INTERRUPT;
                        // Only the low 11 bits of wMaxPacketSize are the packet size; the bits
                        // above them count extra transactions per microframe.
                        s.maxPacket[e] = ep.wMaxPacketSize & 0x7FF;
                    }
                }
                all = all && present;
            }
            if (all)
                found = s;
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

bool Matches(libusb_device* dev, const UsbIdFilter& filter) {
    // A vendor of -1 means no REVAZAVU_USB_ID was given, so every device passes.
    if (filter.vendor < 0)
        return true;
    libusb_device_descriptor desc{};
    return libusb_get_device_descriptor(dev, &desc) == 0 && desc.idVendor == filter.vendor &&
           desc.idProduct == filter.product;
}

} // namespace

// One opened device with its interface claimed, shared by the device handle and its pipes,
// and kept while the device is present: the event reader reopens "PIPE00" every few seconds
// and would otherwise open, claim and release the device each time.
struct UsbDeviceSession {
    // Holds its own reference, taken in OpenSession, so the device outlives the device list it was
    // found in.
    libusb_device* device = nullptr;
    libusb_device_handle* handle = nullptr;
    SettopInterface itf;
    std::atomic<bool> gone{false}; // a transfer found the device unplugged
    // The rest of an interrupt packet longer than the read that took it, per endpoint.
    std::mutex pendingMutex;
    std::array<std::vector<uint8_t>, 4> pending;
};

namespace {

// Opening, claiming, releasing and closing all happen under this lock, so that no open can
// meet a claim that is about to be released (usbfs refuses the second claim with EBUSY).
// Recursive because a session may be closed while the registry drops it under the lock.
struct SessionRegistry {
    std::recursive_mutex mutex;
    // At most one live session per device path; a new open of the same path gets the kept one.
    std::map<std::string, std::shared_ptr<UsbDeviceSession>> sessions;
};

SessionRegistry& Registry() {
    // Never destroyed: a worker may still use a session while the process ends.
    static auto* registry = new SessionRegistry;
    return *registry;
}

// The kernel removes a device's usbfs node as soon as it is unplugged, before libusb's
// device list catches up.
bool NodePresent(libusb_device* dev) {
    // For bus 1 and address 5 this checks "/dev/bus/usb/001/005".
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(dev),
                  libusb_get_device_address(dev));
    struct stat st;
    return ::stat(node, &st) == 0;
}

// Runs as the shared_ptr deleter once the last transport and the registry have let go; it releases
// the interface before closing the handle.
void CloseSession(UsbDeviceSession* s) {
    std::lock_guard lock(Registry().mutex);
    if (s->handle) {
        libusb_release_interface(s->handle, s->itf.number);
        libusb_close(s->handle);
    }
    if (s->device)
        libusb_unref_device(s->device);
    delete s;
}

// Returns the kept session when it is still valid, else opens and claims a new one; `failure` ends
// as None on success, NoPermission when the open was refused for access, and NoDevice otherwise.
std::shared_ptr<UsbDeviceSession> OpenSession(const std::string& devicePath, LinkError* failure) {
    std::lock_guard lock(Registry().mutex);
    *failure = LinkError::NoDevice;
    libusb_context* ctx = Context();
    if (!ctx)
        return nullptr;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(ctx, &list);
    libusb_device* dev = nullptr;
    for (ssize_t i = 0; i < count && !dev; ++i)
        if (DevicePath(list[i]) == devicePath)
            dev = list[i];
    // operator[] adds an empty entry for a new path; it is erased below if nothing ends up kept.
    auto& kept = Registry().sessions[devicePath];
    std::shared_ptr<UsbDeviceSession> session;
    // If the device is gone from the list, dev is null and differs from the kept device, so
    // NodePresent never sees a null device.
    if (kept && (kept->gone || kept->device != dev || !NodePresent(dev)))
        kept.reset(); // unplugged, or another device on that port now
    if (kept) {
        session = kept;
    } else if (dev) {
        auto itf = FindSettopInterface(dev);
        libusb_device_handle* handle = nullptr;
        // A device without the settop's interface is never opened and counts as NoDevice.
        const int rc = itf ? libusb_open(dev, &handle) : LIBUSB_ERROR_NOT_FOUND;
        if (rc == LIBUSB_ERROR_ACCESS)
            *failure = LinkError::NoPermission;
        if (rc == 0) {
            // Lets the claim detach a kernel driver that holds the interface.
            libusb_set_auto_detach_kernel_driver(handle, 1);
            if (libusb_claim_interface(handle, itf->number) != 0) {
                libusb_close(handle);
            } else {
                // The kept entry and the returned pointer share ownership, so the session lives
                // while either holds it.
                session.reset(new UsbDeviceSession, CloseSession);
                session->device = libusb_ref_device(dev);
                session->handle = handle;
                session->itf = *itf;
                kept = session;
            }
        }
    }
    if (!kept)
        Registry().sessions.erase(devicePath);
    // The list's references are dropped here; a new session took its own reference above.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    if (session)
        *failure = LinkError::None;
    return session;
}

} // namespace

std::vector<std::string> UsbTransport::listDevices() {
    std::vector<std::string> paths;
    libusb_context* ctx = Context();
    if (!ctx)
        return paths;
    // The filter is read on each call, so a change to the variable shows on the next scan.
    UsbIdFilter filter = ReadIdFilter();
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(ctx, &list);
    for (ssize_t i = 0; i < count; ++i) {
        if (Matches(list[i], filter) && FindSettopInterface(list[i]))
            paths.push_back(DevicePath(list[i]));
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return paths;
}

std::unique_ptr<UsbTransport> UsbTransport::open(const std::string& devicePath,
                                                 std::string_view pipeName, LinkError* failure) {
    LinkError scratch;
    // Lets every later step write a failure code without checking for null.
    failure = failure ? failure : &scratch;
    *failure = LinkError::NoDevice;
    // An unknown pipe name fails here as NoDevice, before any device is touched.
    size_t pipe = kPipeNames.size();
    if (!pipeName.empty()) {
        for (pipe = 0; pipe < kPipeNames.size() && kPipeNames[pipe] != pipeName; ++pipe) {
        }
        if (pipe == kPipeNames.size())
            return nullptr;
    }
    auto session = OpenSession(devicePath, failure);
    if (!session)
        return nullptr;
    if (pipeName.empty())
        return std::unique_ptr<UsbTransport>(new UsbTransport(std::move(session), 0, false));
    bool interrupt = session->itf.interruptEndpoint[pipe];
    return std::unique_ptr<UsbTransport>(
        new UsbTransport(std::move(session), kEndpoints[pipe], interrupt, pipe));
}

UsbTransport::UsbTransport(std::shared_ptr<UsbDeviceSession> session, uint8_t endpoint,
                           bool interrupt, size_t pipe)
    : m_session(std::move(session)), m_endpoint(endpoint), m_interrupt(interrupt), m_pipe(pipe) {}

// Dropping m_session may be the last release, which runs CloseSession.
UsbTransport::~UsbTransport() = default;

IoResult UsbTransport::controlOut(uint32_t requestCode, std::span<const uint8_t> payload) {
    // Only the device handle sends control requests, and wLength is 16 bits, so longer payloads
    // are refused before any transfer.
    if (m_endpoint != 0 || payload.size() > 0xFFFF)
        return {};
    // The request code goes out as the 16-bit wValue, with wIndex 0.
    int rc = libusb_control_transfer(m_session->handle, kRequestTypeOut, kRequestOut,
                                     static_cast<uint16_t>(requestCode), 0,
                                     const_cast<uint8_t*>(payload.data()),
                                     static_cast<uint16_t>(payload.size()), kControlTimeoutMs);
    return controlResult(rc);
}

IoResult UsbTransport::controlIn(uint32_t requestCode, std::span<uint8_t> reply) {
    if (m_endpoint != 0 || reply.size() > 0xFFFF)
        return {};
    int rc = libusb_control_transfer(m_session->handle, kRequestTypeIn, kRequestIn,
                                     static_cast<uint16_t>(requestCode), 0, reply.data(),
                                     static_cast<uint16_t>(reply.size()), kControlTimeoutMs);
    return controlResult(rc);
}

IoResult UsbTransport::controlResult(int rc) {
    if (rc < 0)
        return failed(0, rc);
    // A non-negative libusb result is the number of bytes moved.
    return {true, static_cast<uint32_t>(rc), LinkError::None};
}

IoResult UsbTransport::failed(uint32_t moved, int rc) {
    // Marking the session gone makes the next OpenSession for this path drop it and reopen.
    if (rc == LIBUSB_ERROR_NO_DEVICE)
        m_session->gone = true;
    return {false, moved, ToLinkError(rc)};
}

IoResult UsbTransport::transfer(uint8_t* data, int size, uint32_t timeoutMs) {
    int moved = 0;
    // The endpoint's type, found in the descriptor, decides between an interrupt and a bulk
    // transfer.
    int rc = m_interrupt ? libusb_interrupt_transfer(m_session->handle, m_endpoint, data, size,
                                                     &moved, timeoutMs)
                         : libusb_bulk_transfer(m_session->handle, m_endpoint, data, size, &moved,
                                                timeoutMs);
    if (rc != 0)
        return failed(static_cast<uint32_t>(moved), rc);
    return {true, static_cast<uint32_t>(moved), LinkError::None};
}

IoResult UsbTransport::read(std::span<uint8_t> buffer, uint32_t timeoutMs) {
    if (!(m_endpoint & 0x80))
        return {};
    if (!m_interrupt)
        return transfer(buffer.data(), static_cast<int>(buffer.size()), timeoutMs);
    // An interrupt packet is taken whole: a buffer smaller than the endpoint's packet would
    // make a longer packet overflow and be lost. What does not fit waits for the next read.
    {
        std::lock_guard lock(m_session->pendingMutex);
        if (!m_session->pending[m_pipe].empty())
            return takePending(buffer);
    }
    // With a 16-byte buffer and a 64-byte max packet, 64 bytes are read; if a 40-byte packet
    // comes, 16 are returned and 24 wait for the next read.
    const size_t packet = std::max<size_t>(buffer.size(), m_session->itf.maxPacket[m_pipe]);
    if (packet == buffer.size())
        return transfer(buffer.data(), static_cast<int>(buffer.size()), timeoutMs);
    std::vector<uint8_t> whole(packet);
    IoResult r = transfer(whole.data(), static_cast<int>(whole.size()), timeoutMs);
    if (!r.ok)
        return {false, 0, r.error};
    std::lock_guard lock(m_session->pendingMutex);
    std::vector<uint8_t>& pending = m_session->pending[m_pipe];
    // A zero-length packet adds nothing, and the read returns ok with a count of 0.
    pending.insert(pending.end(), whole.begin(), whole.begin() + r.count);
    return takePending(buffer);
}

IoResult UsbTransport::takePending(std::span<uint8_t> buffer) {
    std::vector<uint8_t>& pending = m_session->pending[m_pipe];
    // Hands out bytes from the front, in arrival order, and keeps the rest for later reads.
    const size_t n = std::min(buffer.size(), pending.size());
    std::copy_n(pending.begin(), n, buffer.begin());
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    return {true, static_cast<uint32_t>(n), LinkError::None};
}

IoResult UsbTransport::write(std::span<const uint8_t> data, uint32_t timeoutMs) {
    // The device handle (0) and IN endpoints cannot be written.
    if (m_endpoint == 0 || (m_endpoint & 0x80))
        return {};
    // A settop that stopped taking data must not hold the writer for ever.
    return transfer(const_cast<uint8_t*>(data.data()), static_cast<int>(data.size()),
                    timeoutMs != 0 ? timeoutMs : LINK_REPLY_LIMIT_MS);
}

bool UsbTransport::resetPipe() {
    // The device handle has no endpoint to unstall.
    if (m_endpoint == 0)
        return false;
    int rc = libusb_clear_halt(m_session->handle, m_endpoint);
    if (rc == LIBUSB_ERROR_NO_DEVICE)
        m_session->gone = true;
    return rc == 0;
}

} // namespace revazavu
