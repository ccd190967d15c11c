#pragma once
// Small pieces of the usbfs emulation: the client memory an ioctl points at, the FIFO that
// stands for the node's readiness, and names for the requests seen.

#include <umockdev.h>

#include <string>
#include <utility>

namespace revazavu::usbsim {

// A reference to client memory resolved by umockdev, released when it goes.
struct DataRef {
    UMockdevIoctlData* data = nullptr;
    DataRef() = default;
    explicit DataRef(UMockdevIoctlData* d) : data(d) {}
    DataRef(DataRef&& o) noexcept : data(std::exchange(o.data, nullptr)) {}
    DataRef& operator=(DataRef&& o) noexcept {
        std::swap(data, o.data);
        return *this;
    }
    ~DataRef();
};

// The `length` bytes the pointer at `offset` of `parent` points to; null data when it is a
// null pointer or cannot be read.
DataRef Resolve(UMockdevIoctlData* parent, size_t offset, size_t length);
// The value an ioctl's `unsigned int *` argument points to.
bool ReadUint(UMockdevIoctlData* arg, unsigned* out);
// Not writable (nothing to reap) and writable (something to reap), as poll() sees the FIFO.
void FillFifo(int fd);
void DrainFifo(int fd);
// "SUBMITURB" for USBDEVFS_SUBMITURB; the number in hex for a request without a name.
std::string UsbfsRequestName(unsigned long code);

} // namespace revazavu::usbsim
