// The manager going while its copy waits on a settop that stopped answering (its process
// stopped, as a hung box would be): the copy's waits end with it, so the window that owns it
// closes at once, and no partial recording is left.

#include "AvTestSupport.h"
#include "SimulatorProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace revazavu::avtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::SimulatorProcess;

TEST(AvStoppedSettop, TheManagerGoesAtOnceWhileItsCopyWaitsOnAHungSettop) {
    TempDir dir;
    const fs::path settop = dir.path() / "settop";
    fs::create_directories(settop);
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", settop.string()};
    ScopedEnv noUsb{"REVAZAVU_USB_ID", "ffff:ffff"}; // no box on this machine's ports joins in
    SimulatorProcess sim(REVAZAVU_SIMULATOR, (settop / "box.sock").string(),
                         (dir.path() / "disk").string(), {"--demo-recordings"});
    ASSERT_TRUE(sim.waitUntilServing());

    AvEvents events;
    auto mgr = std::make_unique<CUsbMgrCtrl>();
    mgr->SetCallback(events.callback());
    ASSERT_TRUE(mgr->ReadAvFileList());
    ASSERT_EQ(events.waitEnd(), AvEvent::Finished);
    ASSERT_GT(mgr->GetAvFileCount(), 0);

    ASSERT_TRUE(sim.stop()) << "the settop had " << sim.ended();
    const fs::path path = dir.path() / "1.kvf";
    ASSERT_TRUE(mgr->UploadAvFile(0, path.string()));
    std::this_thread::sleep_for(300ms); // the copy is now waiting on the settop
    const auto start = std::chrono::steady_clock::now();
    mgr.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    sim.resume();
    // Without the interrupt the copy waits out the link's 5 s limit.
    EXPECT_LT(took, 1500ms);
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace revazavu::avtest
