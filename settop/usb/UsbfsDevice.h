#pragma once
// The kernel's usbfs as libusb sees it, for one virtual USB device: an umockdev ioctl handler
// that takes URBs, hands them to an EndpointModel and gives their results back at reap time.
//
// umockdev backs the device node with a file that poll() always reports ready, which would
// make libusb spin on REAPURBNDELAY; the node is a FIFO instead, kept full (not writable)
// while nothing is reapable and drained when an URB completes, as usbfs signals POLLOUT.
// The client's memory can only be touched while it is inside an ioctl, so results wait in
// the URB's record until the client reaps it.

#include "settop/usb/UsbRequest.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace revazavu::usbsim {

class UsbfsDevice {
public:
    // `releaseDelayMs`: how long releasing the interface takes (0: at once).
    explicit UsbfsDevice(EndpointModel& model, unsigned releaseDelayMs = 0);
    ~UsbfsDevice();
    UsbfsDevice(const UsbfsDevice&) = delete;
    UsbfsDevice& operator=(const UsbfsDevice&) = delete;

    // What to attach to each device node of this device in the testbed.
    UMockdevIoctlBase* handler() const { return m_handler; }
    // A new node ("/dev/bus/usb/001/002") answers from now on; `fifo` is the handler's own
    // non-blocking descriptor of the node's FIFO, which this object closes in the end.
    void plugged(const std::string& devnode, int fifo);
    // As a pulled cable: every URB under way ends with -ESHUTDOWN, later requests on the
    // node fail with ENODEV.
    void unplugged();
    // The model's answer to an URB; false when the URB is no longer wanted.
    bool complete(uint64_t id, UrbOutcome outcome);
    // Names of the usbfs requests clients have sent ("SUBMITURB", ...), sorted.
    std::vector<std::string> requestsSeen() const;

private:
    struct Urb;
    struct Client;
    using Dropped = std::vector<std::pair<uint64_t, uint8_t>>; // URB id, endpoint
    struct Node {
        int fifo = -1;
        bool present = true;
        bool drained = false;
        size_t reapable = 0;
    };

    static int OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);

    void handle(UMockdevIoctlClient* client);
    // Each returns the ioctl's result; errno values are negative.
    long submit(Client& c, UMockdevIoctlData* arg, std::vector<UrbRequest>& toModel);
    long reap(Client& c, UMockdevIoctlData* arg);
    long discard(Client& c, UMockdevIoctlData* arg, Dropped& dropped);
    long claim(Client& c, unsigned interface);
    void releaseLater(UMockdevIoctlClient* client, unsigned interface);
    // The record of a client, made on first sight (lock held).
    Client& track(UMockdevIoctlClient* client);
    // Drops the claims and URBs of clients that closed the node.
    void pruneClosed();
    void finish(Client& c, std::unique_ptr<Urb> urb);
    void updateReadiness(Node& node);

    EndpointModel& m_model;
    const unsigned m_releaseDelayMs;
    UMockdevIoctlBase* m_handler = nullptr;
    mutable std::mutex m_mutex;
    std::map<std::string, Node> m_nodes;
    std::map<UMockdevIoctlClient*, std::unique_ptr<Client>> m_clients;
    std::map<uint64_t, Client*> m_owner; // URBs under way
    uint64_t m_nextId = 1;
    std::set<std::string> m_seen;
};

} // namespace revazavu::usbsim
