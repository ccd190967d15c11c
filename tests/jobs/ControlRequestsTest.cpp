// The two control requests and their status-line texts, over real sockets.

#include "jobs/ControlRequests.h"
#include "RecordingUi.h"
#include "ScriptedSettop.h"
#include "TempDir.h"
#include "link/SettopRequests.h"

#include <gtest/gtest.h>

#include <array>

namespace revazavu {
namespace {

// Exercises RequestTransfer and ReadRequest against a settop folder redirected into a temporary
// directory through REVAZAVU_SETTOP_DIR, so no settop answers until a test starts a ScriptedSettop
// on box.sock there. The recording UI keeps status and refresh calls in order. With no settop both
// calls return 0: the transfer reports the failed open, refreshes, then reports the failed
// request, and the read ends on that same text. An accepted request returns its full count without
// any UI call and the settop gets the code and payload; a short reply returns its own length.
class ControlRequestsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", dir.str()};
    test::RecordingUi ui;
};

TEST_F(ControlRequestsTest, NoSettopReportsBothTextsAndReturnsZero) {
    std::array<uint8_t, 512> block{};
    EXPECT_EQ(RequestTransfer(ui, REQ_HEADER, 512, block.data()), 0u);
    EXPECT_EQ(ui.calls(), (std::vector<test::RecordingUi::Call>{
                              {"status", "Open device handle failed!"},
                              {"refresh", ""},
                              {"status", "Requesting data transfer failed!"}}));
    ui.clear();
    std::array<uint8_t, 128> status{};
    EXPECT_EQ(ReadRequest(ui, REQ_STATUS, 128, status.data()), 0u);
    EXPECT_EQ(ui.texts("status").back(), "Requesting data transfer failed!");
}

TEST_F(ControlRequestsTest, AcceptedRequestReturnsTheCountAndSaysNothing) {
    test::ScriptedSettop settop((dir / "box.sock").string(), {});
    std::array<uint8_t, 512> block{};
    block[0] = 'x';
    EXPECT_EQ(RequestTransfer(ui, REQ_HEADER, 512, block.data()), 512u);
    EXPECT_TRUE(ui.calls().empty());
    auto received = settop.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].code, REQ_HEADER);
    EXPECT_EQ(received[0].payload.size(), 512u);
    EXPECT_EQ(received[0].payload[0], 'x');
}

TEST_F(ControlRequestsTest, ShortReadReturnsItsCount) {
    test::ScriptedSettop settop((dir / "box.sock").string(),
                                {.refuseOpens = false, .readReply = {1, 2, 3}, .pipeData = {}});
    std::array<uint8_t, 128> status{};
    EXPECT_EQ(ReadRequest(ui, REQ_STATUS, 128, status.data()), 3u);
    EXPECT_EQ(status[2], 3);
}

} // namespace
} // namespace revazavu
