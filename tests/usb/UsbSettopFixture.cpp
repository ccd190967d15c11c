/*
 * Runs a settop simulator on the virtual USB port for each test and lets tests send control
 * requests and a chunked download to it. SetUp skips the test unless PlaceOnUsbPort accepts the
 * config, starts the simulator with its disk under the temp directory, and waits until the port
 * shows the device. Each control or download call opens its own handles.
 */
#include "UsbSettopFixture.h"

#include "SimTestSupport.h"
#include "UsbPort.h"

#include <filesystem>

namespace revazavu::test {

void UsbSettopFixture::SetUp() {
    SimulatorConfig config;
    if (!PlaceOnUsbPort(config))
        GTEST_SKIP() << "runs under revazavu-settop-usb only";
    config.diskDir = (dir / "disk").string();
    sim = std::make_unique<SettopSimulator>(config);
    FollowCableOnUsbPort(*sim);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    ASSERT_TRUE(WaitUntilUsbPortShows(true));
}

void UsbSettopFixture::TearDown() {
    // sim is still null when SetUp skipped the test before creating it.
    if (sim)
        sim->stop();
}

IoResult UsbSettopFixture::control(uint32_t ioctlCode, uint32_t requestCode,
                                   std::vector<uint8_t>& data) {
    SettopHandle device = OpenSettopDevice();
    TransferRequest block =
        MakeTransferRequest(requestCode, static_cast<uint32_t>(data.size()), data.data());
    // data.data() is passed both in the request block and as the reply buffer.
    return device.control(ioctlCode, block, data.data());
}

bool UsbSettopFixture::download(const std::vector<uint8_t>& stream) {
    simtest::HeaderFields h;
    h.name = "usb.mp3";
    h.totalLength = static_cast<uint32_t>(stream.size());
    h.type = {1, 1, 1, 1};
    std::vector<uint8_t> header = simtest::HeaderBlock(h);
    if (!control(IOCTL_SETTOP_REQUEST, REQ_HEADER, header).ok)
        return false;
    SettopHandle pipe = OpenSettopPipe(PIPE_BULK_OUT);
    SettopHandle device = OpenSettopDevice();
    // Each chunk is first announced by a REQ_DATA request whose 6-byte descriptor carries its
    // length, then written to the bulk pipe. A 10,000-byte stream goes as 4,096, 4,096 and 1,808
    // bytes. A failed request or a short write returns false.
    for (size_t sent = 0; sent < stream.size();) {
        const size_t chunk = std::min<size_t>(4096, stream.size() - sent);
        std::vector<uint8_t> descriptor = simtest::Descriptor(static_cast<uint16_t>(chunk));
        TransferRequest block = MakeTransferRequest(REQ_DATA, 6, descriptor.data());
        if (!device.control(IOCTL_SETTOP_REQUEST, block, descriptor.data()).ok)
            return false;
        IoResult w = pipe.write({stream.data() + sent, chunk});
        if (!w.ok || w.count != chunk)
            return false;
        sent += chunk;
    }
    return true;
}

std::string UsbSettopFixture::UsbNode() {
    std::error_code ec;
    // With ec, a missing /dev/bus/usb gives no entries instead of throwing. The first node of the
    // first bus listed is returned.
    for (const auto& bus : std::filesystem::directory_iterator("/dev/bus/usb", ec))
        for (const auto& node : std::filesystem::directory_iterator(bus.path(), ec))
            return node.path().string();
    return {};
}

} // namespace revazavu::test
