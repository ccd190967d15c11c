#pragma once
// Tells when a USB device arrives or leaves, through libusb's hot-plug callbacks on a thread of
// its own, so that a settop plugged in or pulled out is looked for at once. Where libusb has no
// hot-plug support on this platform, start() says so and the caller keeps to its polling.

#include <functional>
#include <memory>

namespace revazavu {

class UsbHotplugWatch {
public:
    UsbHotplugWatch();
    ~UsbHotplugWatch();
    UsbHotplugWatch(const UsbHotplugWatch&) = delete;
    UsbHotplugWatch& operator=(const UsbHotplugWatch&) = delete;

    // Calls `changed` on the watch's thread for every device that arrives or leaves, until
    // stop(). False when this libusb cannot tell (no hot-plug capability, no context).
    bool start(std::function<void()> changed);
    // Ends the watch and waits for its thread; `changed` is not called after it returns.
    void stop();
    bool running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace revazavu
