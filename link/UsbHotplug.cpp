#include "link/UsbHotplug.h"

#include <libusb.h>

#include <atomic>
#include <thread>

namespace revazavu {
namespace {

// How long one wait for libusb's events lasts; a stop interrupts it sooner.
constexpr int kEventWaitUs = 500000;

} // namespace

struct UsbHotplugWatch::Impl {
    // A context of its own: its event thread then handles nothing but these callbacks, and the
    // transports' context is left to the transfers.
    libusb_context* context = nullptr;
    libusb_hotplug_callback_handle callback = 0;
    bool registered = false;
    std::function<void()> changed;
    std::atomic<bool> stopping{false};
    std::thread thread;

    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event,
                                     void* self) {
        static_cast<Impl*>(self)->changed();
        return 0; // stay registered
    }

    void run() {
        while (!stopping) {
            timeval wait{0, kEventWaitUs};
            libusb_handle_events_timeout_completed(context, &wait, nullptr);
        }
    }
};

UsbHotplugWatch::UsbHotplugWatch() : m_impl(std::make_unique<Impl>()) {}

UsbHotplugWatch::~UsbHotplugWatch() {
    stop();
}

bool UsbHotplugWatch::running() const {
    return m_impl->thread.joinable();
}

bool UsbHotplugWatch::start(std::function<void()> changed) {
    if (running())
        return true;
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        return false;
    Impl& d = *m_impl;
    if (libusb_init(&d.context) != 0) {
        d.context = nullptr;
        return false;
    }
    d.changed = std::move(changed);
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    // Any device: the settop's interface cannot be read from one that has left, and a look
    // that finds nothing new costs the event reader one lookup.
    if (libusb_hotplug_register_callback(d.context, static_cast<libusb_hotplug_event>(events),
                                         LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         &Impl::OnHotplug, &d, &d.callback) != LIBUSB_SUCCESS) {
        libusb_exit(d.context);
        d.context = nullptr;
        return false;
    }
    d.registered = true;
    d.stopping = false;
    d.thread = std::thread([&d] { d.run(); });
    return true;
}

void UsbHotplugWatch::stop() {
    Impl& d = *m_impl;
    if (d.thread.joinable()) {
        d.stopping = true;
        libusb_interrupt_event_handler(d.context);
        d.thread.join();
    }
    if (d.registered)
        libusb_hotplug_deregister_callback(d.context, d.callback);
    d.registered = false;
    if (d.context)
        libusb_exit(d.context);
    d.context = nullptr;
}

} // namespace revazavu
