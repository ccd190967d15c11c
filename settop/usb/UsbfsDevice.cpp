/*
 * Answers the usbfs ioctls that umockdev hands over for the settop's device nodes. handle() tracks
 * each client's interface claims and URBs under m_mutex, then passes new URBs and discards to the
 * EndpointModel after releasing it. The model reports through complete(); a finished URB waits in
 * its client's finished queue until REAPURBNDELAY writes its status and IN data into the client's
 * struct and returns its address. Each node counts reapable URBs and drains or fills its fifo to
 * match. plugged() and unplugged() switch node presence, and pruneClosed() drops clients that
 * umockdev reports as disconnected.
 */
#include "settop/usb/UsbfsDevice.h"

#include "settop/usb/UsbfsSupport.h"

#include <umockdev.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace revazavu::usbsim {
namespace {

constexpr unsigned kSettopInterface = 0;
constexpr size_t kSetupSize = 8;
// One URB per transfer of any size, as a modern kernel offers.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_ZERO_PACKET;

} // namespace

// clientAddress is what DISCARDURB passes back to name this URB.
struct UsbfsDevice::Urb {
    uint64_t id = 0;
    uint8_t endpoint = 0;
    unsigned long clientAddress = 0;
    bool control = false;
    bool in = false;
    DataRef urb;    // the client's struct usbdevfs_urb
    DataRef buffer; // its buffer
    UrbOutcome outcome;
};

// pending holds URBs still with the model; finished holds completed ones in completion order until
// reaped.
struct UsbfsDevice::Client {
    std::string devnode;
    std::set<unsigned> claimed;
    std::vector<std::unique_ptr<Urb>> pending;
    std::deque<std::unique_ptr<Urb>> finished;
};

// this is passed as signal data, so both callbacks reach this object.
UsbfsDevice::UsbfsDevice(EndpointModel& model, unsigned releaseDelayMs)
    : m_model(model), m_releaseDelayMs(releaseDelayMs) {
    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(m_handler, "client-connected", G_CALLBACK(OnConnected), this);
}

UsbfsDevice::~UsbfsDevice() {
    // Disconnecting first stops further callbacks into an object being destroyed.
    g_signal_handlers_disconnect_by_data(m_handler, this);
    g_object_unref(m_handler);
    // A client still connected keeps its reference: umockdev objects to freeing it then.
    for (auto& [client, c] : m_clients)
        if (!umockdev_ioctl_client_get_connected(client))
            g_object_unref(client);
    for (auto& [path, node] : m_nodes)
        if (node.fifo >= 0)
            ::close(node.fifo);
}

// Takes ownership of fifo; a previous fifo for the same node is closed and the node's state reset
// to its defaults.
void UsbfsDevice::plugged(const std::string& devnode, int fifo) {
    std::lock_guard lock(m_mutex);
    Node& node = m_nodes[devnode];
    if (node.fifo >= 0)
        ::close(node.fifo);
    node = Node{};
    node.fifo = fifo;
    updateReadiness(node);
}

// Every pending URB finishes with -ESHUTDOWN and becomes reapable; the model is told to discard
// them after m_mutex is released.
void UsbfsDevice::unplugged() {
    Dropped dropped;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [path, node] : m_nodes)
            node.present = false;
        for (auto& [key, c] : m_clients) {
            c->claimed.clear();
            for (auto& urb : c->pending) {
                dropped.push_back({urb->id, urb->endpoint});
                // Without an owner a late complete() for this id returns false, so the bridge
                // keeps any IN bytes as leftover.
                m_owner.erase(urb->id);
                urb->outcome = {-ESHUTDOWN, 0, {}};
                c->finished.push_back(std::move(urb));
                m_nodes[c->devnode].reapable++;
            }
            c->pending.clear();
        }
        for (auto& [path, node] : m_nodes)
            updateReadiness(node);
    }
    for (auto [id, endpoint] : dropped)
        m_model.discard(id, endpoint);
}

// Returns false for an id no longer owned (discarded, dropped or pruned). Every path that erases a
// URB from pending also erases its m_owner entry, so an owned id is always found in pending.
bool UsbfsDevice::complete(uint64_t id, UrbOutcome outcome) {
    std::lock_guard lock(m_mutex);
    auto owner = m_owner.find(id);
    if (owner == m_owner.end())
        return false;
    Client& c = *owner->second;
    m_owner.erase(owner);
    auto it = std::find_if(c.pending.begin(), c.pending.end(),
                           [&](const auto& u) { return u->id == id; });
    std::unique_ptr<Urb> urb = std::move(*it);
    c.pending.erase(it);
    urb->outcome = std::move(outcome);
    finish(c, std::move(urb));
    return true;
}

std::vector<std::string> UsbfsDevice::requestsSeen() const {
    std::lock_guard lock(m_mutex);
    return {m_seen.begin(), m_seen.end()};
}

int UsbfsDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    // TRUE tells umockdev the ioctl is handled here; handle() completes it, or releaseLater() does
    // later.
    static_cast<UsbfsDevice*>(self)->handle(client);
    return TRUE;
}

void UsbfsDevice::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* device = static_cast<UsbfsDevice*>(self);
    // Pruning first removes stale clients whose claims would otherwise refuse a new client's claim
    // with EBUSY.
    device->pruneClosed();
    std::lock_guard lock(device->m_mutex);
    device->track(client);
}

// Creates the client's record on first sight and remembers its device node.
UsbfsDevice::Client& UsbfsDevice::track(UMockdevIoctlClient* client) {
    auto& c = m_clients[client];
    if (!c) {
        // Held, so that a client that went away can still be asked whether it did.
        g_object_ref(client);
        c = std::make_unique<Client>();
        c->devnode = umockdev_ioctl_client_get_devnode(client);
    }
    return *c;
}

// umockdev 0.17 tells no one when a client closes its node, so its claims and URBs would
// stay (and block the next program's claim with EBUSY); closed clients are found here.
void UsbfsDevice::pruneClosed() {
    Dropped dropped;
    std::vector<UMockdevIoctlClient*> closed;
    {
        std::lock_guard lock(m_mutex);
        // For each disconnected client, its pending ids lose their owner so late completions are
        // refused, its unreaped URBs leave the node's count (clamped at zero) and the record is
        // removed; model calls and unrefs wait until the lock is released.
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (umockdev_ioctl_client_get_connected(it->first)) {
                ++it;
                continue;
            }
            Client& c = *it->second;
            for (auto& urb : c.pending) {
                dropped.push_back({urb->id, urb->endpoint});
                m_owner.erase(urb->id);
            }
            Node& node = m_nodes[c.devnode];
            node.reapable -= std::min(node.reapable, c.finished.size());
            updateReadiness(node);
            closed.push_back(it->first);
            it = m_clients.erase(it);
        }
    }
    for (auto [id, endpoint] : dropped)
        m_model.discard(id, endpoint);
    for (UMockdevIoctlClient* client : closed)
        g_object_unref(client);
}

void UsbfsDevice::handle(UMockdevIoctlClient* client) {
    pruneClosed();
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::vector<UrbRequest> toModel;
    Dropped dropped;
    long result = 0;
    {
        std::lock_guard lock(m_mutex);
        m_seen.insert(UsbfsRequestName(request));
        Client& c = track(client);
        const bool present = m_nodes[c.devnode].present;
        unsigned value = 0;
        // A node that is gone still lets a client reap and discard, so -ESHUTDOWN results can be
        // collected.
        if (!present && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_DISCARDURB) {
            result = -ENODEV;
        } else {
            switch (request) {
            case USBDEVFS_GET_CAPABILITIES: {
                // Writes kCapabilities into the client's argument only when its memory resolves.
                DataRef caps = Resolve(arg, 0, sizeof(uint32_t));
                if (caps.data)
                    std::memcpy(caps.data->data, &kCapabilities, sizeof kCapabilities);
                break;
            }
            case USBDEVFS_CLAIMINTERFACE:
                result = ReadUint(arg, &value) ? claim(c, value) : -EFAULT;
                break;
            case USBDEVFS_DISCONNECT_CLAIM:
                // Its first member is the interface number.
                result = ReadUint(arg, &value) ? claim(c, value) : -EFAULT;
                break;
            case USBDEVFS_RELEASEINTERFACE:
                if (!ReadUint(arg, &value))
                    result = -EFAULT;
                else if (!c.claimed.count(value))
                    result = -EINVAL;
                else if (m_releaseDelayMs > 0)
                    return releaseLater(client, value);
                else
                    c.claimed.erase(value);
                break;
            case USBDEVFS_GETDRIVER:
                result = -ENODATA; // no kernel driver is bound to the settop's interface
                break;
            // Accepted as success without doing anything.
            case USBDEVFS_RESET:
                break;
            case USBDEVFS_CLEAR_HALT:
                if (!ReadUint(arg, &value))
                    result = -EFAULT;
                else
                    m_model.clearHalt(static_cast<uint8_t>(value));
                break;
            case USBDEVFS_SUBMITURB:
                result = submit(c, arg, toModel);
                break;
            case USBDEVFS_REAPURBNDELAY:
                result = reap(c, arg);
                break;
            case USBDEVFS_DISCARDURB:
                result = discard(c, arg, dropped);
                break;
            default:
                result = -ENOTTY;
                break;
            }
        }
    }
    // Model calls run only after m_mutex is released: a model may answer from within submit()
    // itself, as SettopBridge does for a URB it rejects, and that answer can reach complete(),
    // which takes m_mutex.
    for (auto [id, endpoint] : dropped)
        m_model.discard(id, endpoint);
    for (UrbRequest& r : toModel)
        m_model.submit(std::move(r));
    // A negative result becomes a -1 return with its magnitude as errno.
    if (result < 0)
        umockdev_ioctl_client_complete(client, -1, static_cast<int>(-result));
    else
        umockdev_ioctl_client_complete(client, result, 0);
}

// A device that takes its time to let an interface go: the claim holds, and the client waits
// in its ioctl, until a timer on the handler's own context ends both.
void UsbfsDevice::releaseLater(UMockdevIoctlClient* client, unsigned interface) {
    struct Release {
        UsbfsDevice* device;
        UMockdevIoctlClient* client;
        unsigned interface;
    };
    // The extra client reference keeps the client alive until the timer fires.
    auto* release = new Release{this, client, interface};
    g_object_ref(client);
    GSource* timer = g_timeout_source_new(m_releaseDelayMs);
    g_source_set_callback(
        timer,
        [](void* data) -> gboolean {
            auto* r = static_cast<Release*>(data);
            {
                std::lock_guard lock(r->device->m_mutex);
                // A client pruned meanwhile is no longer in m_clients and has nothing left to
                // erase.
                if (auto it = r->device->m_clients.find(r->client);
                    it != r->device->m_clients.end())
                    it->second->claimed.erase(r->interface);
            }
            umockdev_ioctl_client_complete(r->client, 0, 0);
            g_object_unref(r->client);
            delete r;
            return G_SOURCE_REMOVE;
        },
        release, nullptr);
    // Attached to the thread-default context; the context holds its own reference, so the local
    // one is dropped right after.
    g_source_attach(timer, g_main_context_get_thread_default());
    g_source_unref(timer);
}

long UsbfsDevice::claim(Client& c, unsigned interface) {
    // Only interface 0 exists. Another client on the same node holding it gives EBUSY; a repeat
    // claim by the same client succeeds.
    if (interface != kSettopInterface)
        return -ENOENT;
    for (auto& [key, other] : m_clients)
        if (other.get() != &c && other->devnode == c.devnode && other->claimed.count(interface))
            return -EBUSY;
    c.claimed.insert(interface);
    return 0;
}

long UsbfsDevice::submit(Client& c, UMockdevIoctlData* arg, std::vector<UrbRequest>& toModel) {
    DataRef urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (!urbData.data)
        return -EFAULT;
    auto* u = reinterpret_cast<usbdevfs_urb*>(urbData.data->data);
    // A negative buffer_length is rejected before it is cast to size_t.
    if (u->buffer_length < 0)
        return -EINVAL;
    auto urb = std::make_unique<Urb>();
    urb->clientAddress = urbData.data->client_addr;
    UrbRequest request;
    const size_t length = static_cast<size_t>(u->buffer_length);
    switch (u->type) {
    case USBDEVFS_URB_TYPE_CONTROL:
        request.kind = UrbKind::Control;
        break;
    case USBDEVFS_URB_TYPE_INTERRUPT:
        request.kind = UrbKind::Interrupt;
        break;
    case USBDEVFS_URB_TYPE_BULK:
        request.kind = UrbKind::Bulk;
        break;
    default:
        return -EINVAL;
    }
    request.endpoint = u->endpoint;
    const size_t bufferOffset = offsetof(usbdevfs_urb, buffer);
    if (length > 0) {
        // Resolves the memory that the buffer pointer field of the client's struct points to.
        urb->buffer = Resolve(urbData.data, bufferOffset, length);
        if (!urb->buffer.data)
            return -EFAULT;
    }
    const uint8_t* bytes = urb->buffer.data ? urb->buffer.data->data : nullptr;
    if (request.kind == UrbKind::Control) {
        // Control transfers need the 8-byte setup packet before any data stage.
        if (length < kSetupSize)
            return -EINVAL;
        request.setup.requestType = bytes[0];
        request.setup.request = bytes[1];
        request.setup.value = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
        request.setup.index = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
        request.setup.length = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
        // Example: buffer_length 72 with wLength 64 passes, while wLength 100 needs 108 bytes and
        // gives EINVAL.
        if (kSetupSize + request.setup.length > length)
            return -EINVAL;
        if (request.in())
            request.inLength = request.setup.length;
        else
            request.out.assign(bytes + kSetupSize, bytes + kSetupSize + request.setup.length);
    } else {
        // usbfs lets a client use an interface it has not claimed unless another holds it.
        for (auto& [key, other] : m_clients)
            if (other.get() != &c && other->devnode == c.devnode &&
                other->claimed.count(kSettopInterface))
                return -EBUSY;
        if (request.in())
            request.inLength = static_cast<uint32_t>(length);
        else if (bytes)
            request.out.assign(bytes, bytes + length);
    }
    urb->endpoint = request.endpoint;
    urb->control = request.kind == UrbKind::Control;
    urb->in = request.in();
    // Ids come from m_nextId, so each URB's id differs from every earlier one.
    urb->id = request.id = m_nextId++;
    urb->urb = std::move(urbData);
    m_owner[urb->id] = &c;
    c.pending.push_back(std::move(urb));
    toModel.push_back(std::move(request));
    return 0;
}

long UsbfsDevice::reap(Client& c, UMockdevIoctlData* arg) {
    if (c.finished.empty())
        return m_nodes[c.devnode].present ? -EAGAIN : -ENODEV;
    std::unique_ptr<Urb> urb = std::move(c.finished.front());
    c.finished.pop_front();
    Node& node = m_nodes[c.devnode];
    node.reapable -= std::min<size_t>(node.reapable, 1);
    updateReadiness(node);

    auto* u = reinterpret_cast<usbdevfs_urb*>(urb->urb.data->data);
    const UrbOutcome& out = urb->outcome;
    u->status = out.status;
    u->actual_length = static_cast<int>(out.count);
    if (urb->in && urb->buffer.data && !out.in.empty()) {
        // For control URBs the IN data lands after the setup packet, capped by the room left in
        // the buffer.
        const size_t offset = urb->control ? kSetupSize : 0;
        const size_t room = static_cast<size_t>(urb->buffer.data->data_len) - offset;
        std::memcpy(urb->buffer.data->data + offset, out.in.data(), std::min(room, out.in.size()));
    }
    DataRef slot = Resolve(arg, 0, sizeof(void*));
    if (!slot.data)
        return -EFAULT;
    // Hands the client the address of its own struct for this URB.
    umockdev_ioctl_data_set_ptr(slot.data, 0, urb->urb.data);
    return 0;
}

long UsbfsDevice::discard(Client& c, UMockdevIoctlData* arg, Dropped& dropped) {
    unsigned long address = 0;
    std::memcpy(&address, arg->data, sizeof address);
    auto it = std::find_if(c.pending.begin(), c.pending.end(),
                           [&](const auto& u) { return u->clientAddress == address; });
    // Matched by the struct's client address, among this client's pending URBs only.
    if (it == c.pending.end())
        return -EINVAL; // already completed: the client reaps it as it is
    std::unique_ptr<Urb> urb = std::move(*it);
    c.pending.erase(it);
    m_owner.erase(urb->id);
    dropped.push_back({urb->id, urb->endpoint});
    // The URB finishes at once with -ENOENT; the model learns of the discard after the lock is
    // released, and its own later outcome is refused by complete().
    urb->outcome = {-ENOENT, 0, {}};
    finish(c, std::move(urb));
    return 0;
}

// Each finished URB adds one to its node's reapable count, which reap() and pruneClosed() lower
// again.
void UsbfsDevice::finish(Client& c, std::unique_ptr<Urb> urb) {
    c.finished.push_back(std::move(urb));
    Node& node = m_nodes[c.devnode];
    node.reapable++;
    updateReadiness(node);
}

void UsbfsDevice::updateReadiness(Node& node) {
    if (node.fifo < 0)
        return;
    // The fifo is drained while anything is reapable and filled when nothing is; it is touched
    // only when that state changes.
    const bool wantDrained = node.reapable > 0;
    if (wantDrained == node.drained)
        return;
    if (wantDrained)
        DrainFifo(node.fifo);
    else
        FillFifo(node.fifo);
    node.drained = wantDrained;
}

} // namespace revazavu::usbsim
