#include "settop/usb/VirtualUsbSettop.h"

#include "link/SettopRequests.h"
#include "link/SocketWire.h"
#include "settop/usb/SettopBridge.h"
#include "settop/usb/SettopDescriptors.h"
#include "settop/usb/UsbfsDevice.h"

#include <umockdev.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace revazavu::usbsim {
namespace {

constexpr int kBus = 1;
constexpr const char* kSysName = "usb1/1-1";
// How often an absent settop's socket is tried.
constexpr int kRetryMs = 10;
// How often the held device connection asks something, so the settop never finds it idle.
constexpr auto kKeepAlive = std::chrono::milliseconds(wire::IDLE_LIMIT_MS / 4);

// A connection holding the settop's device open: it ends when the settop goes.
int ConnectDevice(const std::string& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    const uint8_t open[2] = {wire::OP_OPEN, 0};
    uint8_t reply = 1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::send(fd, open, sizeof open, MSG_NOSIGNAL) != sizeof open ||
        ::recv(fd, &reply, 1, MSG_WAITALL) != 1 || reply != wire::OPEN_OK) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A zero-length REQ_BUSY read on the device connection. Its reply is drained by the watch
// loop, so a settop that stopped answering (SIGSTOP) holds nothing up.
void AskSomething(int fd) {
    uint8_t request[9] = {wire::OP_CONTROL_IN};
    for (int i = 0; i < 4; ++i)
        request[1 + i] = static_cast<uint8_t>(REQ_BUSY >> (8 * i));
    ::send(fd, request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
}

} // namespace

const char* UmockdevPreload() {
    return "libumockdev-preload.so.0";
}

struct VirtualUsbSettop::Impl {
    Impl(std::string socket, VirtualUsbOptions o)
        : socketPath(std::move(socket)), options(o), device(bridge, o.releaseDelayMs),
          bridge(
              socketPath,
              [this](uint64_t id, UrbOutcome out) { return device.complete(id, std::move(out)); },
              o.interruptPacket) {}

    ~Impl() {
        stopping = true;
        if (watcher.joinable())
            watcher.join();
        if (testbed)
            g_object_unref(testbed);
    }

    void watch() {
        while (!stopping) {
            int fd = ConnectDevice(socketPath);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
                continue;
            }
            plug();
            pollfd p{fd, POLLIN | POLLRDHUP, 0};
            auto lastAsked = std::chrono::steady_clock::now();
            while (!stopping) {
                p.revents = 0;
                if (::poll(&p, 1, 100) > 0) {
                    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
                        break;
                    uint8_t replies[64];
                    if ((p.revents & POLLIN) &&
                        ::recv(fd, replies, sizeof replies, MSG_DONTWAIT) == 0)
                        break;
                }
                if (std::chrono::steady_clock::now() - lastAsked > kKeepAlive) {
                    AskSomething(fd);
                    lastAsked = std::chrono::steady_clock::now();
                }
            }
            ::close(fd);
            unplug();
        }
    }

    void plug() {
        devnum = devnum >= 127 ? 2 : devnum + 1;
        char node[64];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", kBus, devnum);
        devnode = node;
        const std::vector<uint8_t> descriptors =
            SettopDescriptors(options.vendorId, options.productId, options.interruptPacket);
        const std::string bus = std::to_string(kBus) + "\n";
        const std::string dev = std::to_string(devnum) + "\n";
        const std::string majmin = "189:" + std::to_string((kBus - 1) * 128 + devnum - 1) + "\n";
        const std::string vendor = Hex4(options.vendorId) + "\n";
        const std::string product = Hex4(options.productId) + "\n";
        const char* attributes[] = {"busnum",
                                    bus.c_str(),
                                    "devnum",
                                    dev.c_str(),
                                    "dev",
                                    majmin.c_str(),
                                    "speed",
                                    "480\n",
                                    "bConfigurationValue",
                                    "1\n",
                                    "bNumConfigurations",
                                    "1\n",
                                    "idVendor",
                                    vendor.c_str(),
                                    "idProduct",
                                    product.c_str(),
                                    nullptr};
        const std::string interfaces = ":ff0000:";
        const std::string busnum = std::to_string(kBus);
        const std::string devnumText = std::to_string(devnum);
        const char* properties[] = {"DEVTYPE",
                                    "usb_device",
                                    "DEVNAME",
                                    node,
                                    "BUSNUM",
                                    busnum.c_str(),
                                    "DEVNUM",
                                    devnumText.c_str(),
                                    "ID_USB_INTERFACES",
                                    interfaces.c_str(),
                                    nullptr};
        // A program may open the node the moment it and the descriptors are there (libusb
        // scans sysfs on every look): by then its requests must reach this device. An open
        // that came before the ioctl handler was attached would keep a node that answers
        // nothing, and the first request would fail. So the handler comes first, the served
        // FIFO replaces umockdev's plain node in one rename, and the descriptors that make
        // it a settop come last.
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(testbed, devnode.c_str(), device.handler(), &error)) {
            std::fprintf(stderr, "virtual USB settop: %s\n", error ? error->message : "attach");
            if (error)
                g_error_free(error);
        }
        // The node is a FIFO, so that poll() tells when an URB can be reaped.
        const std::string file = rootDir + devnode;
        const std::string staged = file + ".plugging";
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        ::unlink(staged.c_str());
        int fifo = -1;
        if (::mkfifo(staged.c_str(), 0666) != 0 || ::chmod(staged.c_str(), 0666) != 0 ||
            (fifo = ::open(staged.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0)
            std::fprintf(stderr, "virtual USB settop: cannot make the node %s: %s\n", file.c_str(),
                         std::strerror(errno));
        device.plugged(devnode, fifo);
        gchar* path = umockdev_testbed_add_devicev(testbed, "usb", kSysName, nullptr,
                                                   const_cast<gchar**>(attributes),
                                                   const_cast<gchar**>(properties));
        syspath = path ? path : "";
        g_free(path);
        if (::rename(staged.c_str(), file.c_str()) != 0)
            std::fprintf(stderr, "virtual USB settop: cannot place the node %s: %s\n", file.c_str(),
                         std::strerror(errno));
        umockdev_testbed_set_attribute_binary(testbed, syspath.c_str(), "descriptors",
                                              const_cast<guint8*>(descriptors.data()),
                                              static_cast<gint>(descriptors.size()));
        umockdev_testbed_uevent(testbed, syspath.c_str(), "add");
    }

    void unplug() {
        // The node goes first, as the kernel's does, so that no new open finds it.
        ::unlink((rootDir + devnode).c_str());
        device.unplugged();
        bridge.reset();
        umockdev_testbed_uevent(testbed, syspath.c_str(), "remove");
        umockdev_testbed_detach_ioctl(testbed, devnode.c_str(), nullptr);
        umockdev_testbed_remove_device(testbed, syspath.c_str());
    }

    std::string socketPath;
    VirtualUsbOptions options;
    // The device before the bridge: the bridge's threads, which report to the device, end
    // first.
    UsbfsDevice device;
    SettopBridge bridge;
    UMockdevTestbed* testbed = nullptr;
    std::string rootDir;
    std::string syspath;
    std::string devnode;
    int devnum = 1;
    std::atomic<bool> stopping{false};
    std::thread watcher;
};

VirtualUsbSettop::VirtualUsbSettop(std::string socketPath, VirtualUsbOptions options)
    : m_impl(std::make_unique<Impl>(std::move(socketPath), options)) {}

VirtualUsbSettop::~VirtualUsbSettop() = default;

bool VirtualUsbSettop::start(std::string* error) {
    m_impl->testbed = umockdev_testbed_new();
    if (!m_impl->testbed) {
        *error = "cannot create the umockdev testbed";
        return false;
    }
    gchar* root = umockdev_testbed_get_root_dir(m_impl->testbed);
    m_impl->rootDir = root;
    g_free(root);
    m_impl->watcher = std::thread([impl = m_impl.get()] { impl->watch(); });
    return true;
}

std::string VirtualUsbSettop::root() const {
    return m_impl->rootDir;
}

std::vector<std::string> VirtualUsbSettop::requestsSeen() const {
    return m_impl->device.requestsSeen();
}

} // namespace revazavu::usbsim
