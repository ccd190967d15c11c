#include "link/UsbTransport.h"

#include <libusb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace revazavu {
namespace {

// The settop's interface: vendor class with exactly these four endpoints.
constexpr uint8_t kInterfaceClass = 0xFF;
constexpr std::array<uint8_t, 4> kEndpoints = {0x81, 0x01, 0x82, 0x02};
constexpr std::array<std::string_view, 4> kPipeNames = {"PIPE00", "PIPE01", "PIPE02", "PIPE03"};

constexpr uint8_t kRequestTypeOut = 0x40; // vendor, device, host to device
constexpr uint8_t kRequestTypeIn = 0xC0;  // vendor, device, device to host
constexpr uint8_t kRequestOut = 0x10;
constexpr uint8_t kRequestIn = 0x0C;
constexpr unsigned kControlTimeoutMs = 5000;

libusb_context* Context() {
    static libusb_context* context = [] {
        libusb_context* c = nullptr;
        return libusb_init(&c) == 0 ? c : nullptr;
    }();
    return context;
}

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
};

// The settop's interface in the active configuration, if the device has one.
std::optional<SettopInterface> FindSettopInterface(libusb_device* dev) {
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
                        s.interruptEndpoint[e] =
                            (ep.bmAttributes & 0x3) == LIBUSB_TRANSFER_TYPE_INTERRUPT;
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
    if (filter.vendor < 0)
        return true;
    libusb_device_descriptor desc{};
    return libusb_get_device_descriptor(dev, &desc) == 0 && desc.idVendor == filter.vendor &&
           desc.idProduct == filter.product;
}

} // namespace

// One opened device with its interface claimed, shared by the device handle and its pipes.
struct UsbDeviceSession {
    libusb_device_handle* handle = nullptr;
    SettopInterface itf;
    ~UsbDeviceSession() {
        if (handle) {
            libusb_release_interface(handle, itf.number);
            libusb_close(handle);
        }
    }
};

namespace {

std::mutex g_sessionsMutex;
std::map<std::string, std::weak_ptr<UsbDeviceSession>> g_sessions;

std::shared_ptr<UsbDeviceSession> OpenSession(const std::string& devicePath) {
    std::lock_guard lock(g_sessionsMutex);
    if (auto existing = g_sessions[devicePath].lock())
        return existing;
    libusb_context* ctx = Context();
    if (!ctx)
        return nullptr;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(ctx, &list);
    std::shared_ptr<UsbDeviceSession> session;
    for (ssize_t i = 0; i < count && !session; ++i) {
        libusb_device* dev = list[i];
        if (DevicePath(dev) != devicePath)
            continue;
        auto itf = FindSettopInterface(dev);
        if (!itf)
            break;
        auto s = std::make_shared<UsbDeviceSession>();
        s->itf = *itf;
        if (libusb_open(dev, &s->handle) != 0) {
            s->handle = nullptr;
            break;
        }
        libusb_set_auto_detach_kernel_driver(s->handle, 1);
        if (libusb_claim_interface(s->handle, itf->number) != 0) {
            libusb_close(s->handle);
            s->handle = nullptr;
            break;
        }
        session = std::move(s);
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    if (session)
        g_sessions[devicePath] = session;
    return session;
}

} // namespace

std::vector<std::string> UsbTransport::listDevices() {
    std::vector<std::string> paths;
    libusb_context* ctx = Context();
    if (!ctx)
        return paths;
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
                                                 std::string_view pipeName) {
    size_t pipe = kPipeNames.size();
    if (!pipeName.empty()) {
        for (pipe = 0; pipe < kPipeNames.size() && kPipeNames[pipe] != pipeName; ++pipe) {
        }
        if (pipe == kPipeNames.size())
            return nullptr;
    }
    auto session = OpenSession(devicePath);
    if (!session)
        return nullptr;
    if (pipeName.empty())
        return std::unique_ptr<UsbTransport>(new UsbTransport(std::move(session), 0, false));
    bool interrupt = session->itf.interruptEndpoint[pipe];
    return std::unique_ptr<UsbTransport>(
        new UsbTransport(std::move(session), kEndpoints[pipe], interrupt));
}

UsbTransport::UsbTransport(std::shared_ptr<UsbDeviceSession> session, uint8_t endpoint,
                           bool interrupt)
    : m_session(std::move(session)), m_endpoint(endpoint), m_interrupt(interrupt) {}

UsbTransport::~UsbTransport() = default;

IoResult UsbTransport::controlOut(uint32_t requestCode, std::span<const uint8_t> payload) {
    if (m_endpoint != 0 || payload.size() > 0xFFFF)
        return {};
    int rc = libusb_control_transfer(m_session->handle, kRequestTypeOut, kRequestOut,
                                     static_cast<uint16_t>(requestCode), 0,
                                     const_cast<uint8_t*>(payload.data()),
                                     static_cast<uint16_t>(payload.size()), kControlTimeoutMs);
    if (rc < 0)
        return {false, 0, ToLinkError(rc)};
    return {true, static_cast<uint32_t>(rc), LinkError::None};
}

IoResult UsbTransport::controlIn(uint32_t requestCode, std::span<uint8_t> reply) {
    if (m_endpoint != 0 || reply.size() > 0xFFFF)
        return {};
    int rc = libusb_control_transfer(m_session->handle, kRequestTypeIn, kRequestIn,
                                     static_cast<uint16_t>(requestCode), 0, reply.data(),
                                     static_cast<uint16_t>(reply.size()), kControlTimeoutMs);
    if (rc < 0)
        return {false, 0, ToLinkError(rc)};
    return {true, static_cast<uint32_t>(rc), LinkError::None};
}

IoResult UsbTransport::transfer(uint8_t* data, int size, uint32_t timeoutMs) {
    int moved = 0;
    int rc = m_interrupt ? libusb_interrupt_transfer(m_session->handle, m_endpoint, data, size,
                                                     &moved, timeoutMs)
                         : libusb_bulk_transfer(m_session->handle, m_endpoint, data, size, &moved,
                                                timeoutMs);
    if (rc != 0)
        return {false, static_cast<uint32_t>(moved), ToLinkError(rc)};
    return {true, static_cast<uint32_t>(moved), LinkError::None};
}

IoResult UsbTransport::read(std::span<uint8_t> buffer, uint32_t timeoutMs) {
    if (!(m_endpoint & 0x80))
        return {};
    return transfer(buffer.data(), static_cast<int>(buffer.size()), timeoutMs);
}

IoResult UsbTransport::write(std::span<const uint8_t> data, uint32_t timeoutMs) {
    if (m_endpoint == 0 || (m_endpoint & 0x80))
        return {};
    return transfer(const_cast<uint8_t*>(data.data()), static_cast<int>(data.size()), timeoutMs);
}

bool UsbTransport::resetPipe() {
    return m_endpoint != 0 && libusb_clear_halt(m_session->handle, m_endpoint) == 0;
}

} // namespace revazavu
