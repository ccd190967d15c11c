#pragma once
// A link test with the settop on the virtual USB port: the simulator listens where only the
// USB runner looks ($REVAZAVU_USB_SETTOP_SOCKET), no simulator socket is in the settop
// directory, and the test waits until the port shows the device. Outside the runner every
// test is skipped.

#include "SimulatorFixture.h"
#include "link/SettopDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace revazavu::test {

class UsbSettopFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One control request on a freshly opened device, as the jobs send them.
    IoResult control(uint32_t ioctlCode, uint32_t requestCode, std::vector<uint8_t>& data);
    // Header, then the stream in chunks of at most 4,096 bytes, without reading "PIPE00".
    bool download(const std::vector<uint8_t>& stream);
    // The usbfs node of the present device ("/dev/bus/usb/001/002"), or empty.
    static std::string UsbNode();

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir / "settop").string()};
    std::unique_ptr<SettopSimulator> sim;
};

} // namespace revazavu::test
