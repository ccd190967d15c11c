/*
 * Helpers for the usbfs emulation: names for request codes, ownership of the client memory
 * umockdev resolves, reading an ioctl's unsigned argument, and filling or draining the
 * non-blocking FIFO whose writability stands for something to reap. Resolve hands back a DataRef
 * that drops its reference when it is destroyed, and ReadUint builds on it.
 */
#include "settop/usb/UsbfsSupport.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace revazavu::usbsim {
namespace {

struct RequestName {
    unsigned long code;
    const char* name;
};
static constexpr std::array<RequestName, 15> REQUEST_NAMES = {{
    {USBDEVFS_GET_CAPABILITIES, "GET_CAPABILITIES"},
    {USBDEVFS_CLAIMINTERFACE, "CLAIMINTERFACE"},
    {USBDEVFS_RELEASEINTERFACE, "RELEASEINTERFACE"},
    {USBDEVFS_SUBMITURB, "SUBMITURB"},
    {USBDEVFS_REAPURBNDELAY, "REAPURBNDELAY"},
    {USBDEVFS_REAPURB, "REAPURB"},
    {USBDEVFS_DISCARDURB, "DISCARDURB"},
    {USBDEVFS_GETDRIVER, "GETDRIVER"},
    {USBDEVFS_CLEAR_HALT, "CLEAR_HALT"},
    {USBDEVFS_RESET, "RESET"},
    {USBDEVFS_DISCONNECT_CLAIM, "DISCONNECT_CLAIM"},
    {USBDEVFS_CONTROL, "CONTROL"},
    {USBDEVFS_BULK, "BULK"},
    {USBDEVFS_SETINTERFACE, "SETINTERFACE"},
    {USBDEVFS_IOCTL, "IOCTL"},
}};

} // namespace

std::string UsbfsRequestName(unsigned long code) {
    for (const auto& r : REQUEST_NAMES)
        if (r.code == code)
            return r.name;
    // A code not in the table prints as at least eight hex digits, e.g. 0x1234 gives "0x00001234".
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lx", code);
    return text;
}

DataRef::~DataRef() {
    if (data)
        g_object_unref(data);
}

DataRef Resolve(UMockdevIoctlData* parent, size_t offset, size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    // The error is only freed, so the caller sees any failure as null data.
    if (error)
        g_error_free(error);
    return DataRef(d);
}

// The value pointed at by an ioctl's `unsigned int *` argument.
bool ReadUint(UMockdevIoctlData* arg, unsigned* out) {
    DataRef v = Resolve(arg, 0, sizeof(unsigned));
    // A buffer shorter than an unsigned is refused, and memcpy makes no assumption about the
    // alignment of the client's bytes.
    if (!v.data || v.data->data_len < static_cast<int>(sizeof(unsigned)))
        return false;
    std::memcpy(out, v.data->data, sizeof(unsigned));
    return true;
}

void FillFifo(int fd) {
    std::array<char, 4096> block{};
    // Whole blocks go first, until the non-blocking write fails. A write of this size goes through
    // whole or not at all, so single bytes then fill the space left under one block.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
}

void DrainFifo(int fd) {
    std::array<char, 4096> block;
    // Reads until a read fails or returns nothing; on the non-blocking descriptor an empty FIFO
    // ends the loop instead of blocking.
    while (::read(fd, block.data(), block.size()) > 0) {
    }
}

} // namespace revazavu::usbsim
