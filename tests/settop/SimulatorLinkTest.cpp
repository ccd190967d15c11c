// The socket protocol itself: handles, requests that do not fit them, the message pipe's
// time-outs, many clients at once, and the cable pulled and plugged in again.

#include "SimTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace revazavu::simtest {
namespace {

namespace fs = std::filesystem;

using SimulatorLink = SimulatorTest;

// The empty name opens the device, and the other four open the pipes; the client's own open hands
// back the settop's one-byte reply, and zero means the handle was granted.
TEST_F(SimulatorLink, OpensTheDeviceAndTheFourPipesOnly) {
    for (const std::string name : {"", "PIPE00", "PIPE01", "PIPE02", "PIPE03"}) {
        RawSettopClient client;
        uint8_t reply = 0xFF;
        EXPECT_TRUE(client.open(socket(), name, &reply)) << name;
        EXPECT_EQ(reply, 0);
    }
    // Refused names are sent by hand so the test sees the reply byte itself: the settop must
    // answer nonzero and then hang up. Case counts ("pipe00"), and a name that repeats a pipe name
    // is not taken as that pipe.
    for (const std::string name : {"PIPE04", "pipe00", "PIPE00\\PIPE00", "x"}) {
        RawSettopClient client;
        ASSERT_TRUE(client.connect(socket()));
        // The open message is the letter 'O', one length byte, then the name bytes. The length
        // byte limits a name to 255 bytes, which every name here is under.
        const std::string open = std::string("O") + static_cast<char>(name.size()) + name;
        ASSERT_TRUE(client.sendRaw(std::vector<uint8_t>(open.begin(), open.end())));
        auto reply = client.receiveRaw(1);
        ASSERT_TRUE(reply) << name;
        EXPECT_NE(reply->at(0), 0) << name;
        EXPECT_TRUE(client.closedByPeer(2000)) << name;
    }
}

// A request that skips the open step gets no reply at all, only a closed connection.
TEST_F(SimulatorLink, ConnectionWithoutAnOpenMessageIsClosed) {
    RawSettopClient client;
    ASSERT_TRUE(client.connect(socket()));
    ASSERT_TRUE(client.sendRaw({'G', 1, 5, 0, 0, 128, 0, 0, 0}));
    EXPECT_TRUE(client.closedByPeer(2000));
}

// The handle to open (empty for the device) and the letter that the switch below dispatches on.
struct MisfitCase {
    std::string label;
    std::string handle;
    char op;
};

class SimulatorMisfits : public SimulatorTest, public ::testing::WithParamInterface<MisfitCase> {};

// A request on the wrong handle fails, and a transfer under way does not notice it.
TEST_P(SimulatorMisfits, FailAndChangeNothing) {
    // 4096 + 512 bytes, so the transfer can be left half done. 4096 bytes go before the misfit and
    // the rest after it, and the stored song must still be the whole stream less its 512-byte
    // prefix.
    const std::vector<uint8_t> stream = Pattern(4096 + 512);
    HeaderFields h;
    h.name = "keep.mp3";
    h.totalLength = static_cast<uint32_t>(stream.size());
    h.type = {1, 1, 1, 1};
    TransferSession session(socket());
    ASSERT_TRUE(session.openEventPipe());
    ASSERT_TRUE(session.sendHeader(HeaderBlock(h)));
    ASSERT_TRUE(session.openDataPipes());
    // Sent without waiting for acknowledgements, so the misfit request arrives while the transfer
    // is still under way.
    ASSERT_EQ(session.stream(stream, 0, 4096, false).sent, 4096u);

    RawSettopClient client;
    ASSERT_TRUE(client.open(socket(), GetParam().handle));
    switch (GetParam().op) {
    case 'Q': {
        auto r = client.control(DATA, Descriptor(512));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->count, 0u);
        break;
    }
    case 'G': {
        auto r = client.controlRead(STATUS, 128);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->count, 0u);
        break;
    }
    case 'W': {
        auto r = client.write(std::vector<uint8_t>(512, 7));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->count, 0u);
        break;
    }
    // A read on a handle that serves no reads answers status 2. A readable pipe that times out
    // answers 1 instead.
    case 'R': {
        auto r = client.read(8, 100);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 2);
        EXPECT_EQ(r->count, 0u);
        break;
    }
    case 'Z': {
        auto r = client.reset();
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, 0);
        break;
    }
    }
    // The connection stays usable for a request that fits.
    if (GetParam().handle.empty()) {
        // On the device, a full status read must still return all 128 bytes after the refused
        // request.
        auto status = client.controlRead(STATUS, 128);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->count, 128u);
    } else {
        // On a pipe, a reset is the request that fits, and it answers 1.
        EXPECT_EQ(client.reset(), std::optional<uint8_t>(1));
    }

    // Resumes at offset 4096, where the first part stopped.
    SendOutcome rest = session.stream(stream, 4096, stream.size(), false);
    EXPECT_EQ(rest.sent, stream.size());
    // Index 0 is the list stored under fav1. Exactly one song there shows that the misfit did not
    // split or restart the transfer.
    EXPECT_EQ(settop().songCounts()[0], 1);
    EXPECT_EQ(ReadBytes(disk() / "fav1/keep.mp3"),
              std::vector<uint8_t>(stream.begin() + 512, stream.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulatorMisfits,
                         ::testing::Values(MisfitCase{"WriteOnDevice", "", 'W'},
                                           MisfitCase{"ReadOnDevice", "", 'R'},
                                           MisfitCase{"ResetOnDevice", "", 'Z'},
                                           MisfitCase{"WriteOnMessagePipe", "PIPE00", 'W'},
                                           MisfitCase{"WriteOnBulkIn", "PIPE02", 'W'},
                                           MisfitCase{"ReadOnDataPipe", "PIPE03", 'R'},
                                           MisfitCase{"ReadOnLedPipe", "PIPE01", 'R'},
                                           MisfitCase{"ControlOnDataPipe", "PIPE03", 'Q'},
                                           MisfitCase{"ControlReadOnMessagePipe", "PIPE00", 'G'}),
                         ByLabel);

// Replies are cut to the asked length. Asking 1000 still yields only the 128 status bytes, asking
// 6 yields their first six, and a refresh read returns the same 128 bytes as status.
TEST_F(SimulatorLink, AnswersTheReadRequestsWithinTheAskedLength) {
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    auto info = device.controlRead(DISK_INFO, 16);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 1);
    // The first eight bytes are the capacity and free megabytes, big-endian: 0x9C40 is 40,000 and
    // 0x7530 is 30,000. Status begins with the same values, as the shorter read below shows.
    EXPECT_EQ(info->bytes, (std::vector<uint8_t>{0x00, 0x00, 0x9C, 0x40, 0x00, 0x00, 0x75, 0x30, 0,
                                                 0, 0, 0, 0, 0, 0, 0}));
    auto longer = device.controlRead(STATUS, 1000);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->count, 128u);
    auto shorter = device.controlRead(STATUS, 6);
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->bytes, (std::vector<uint8_t>{0x00, 0x00, 0x9C, 0x40, 0x00, 0x00}));
    auto refresh = device.controlRead(REFRESH, 128);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->bytes, longer->bytes);
}

// Status 0 is the refusal for each of these. A refused read also carries no bytes.
TEST_F(SimulatorLink, RefusesRequestsItDoesNotServe) {
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    // A cancel with no upload under way, an unknown code, a read sent as a request.
    for (uint32_t code : {CANCEL_UPLOAD, 0x0999u, STATUS}) {
        auto r = device.control(code, {});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 0) << std::hex << code;
    }
    for (uint32_t code : {HEADER /* a request sent as a read */, 0x0999u}) {
        auto r = device.controlRead(code, 512);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 0) << std::hex << code;
        EXPECT_EQ(r->count, 0u);
    }
    // With no transfer the bulk pipes are the test bench's loopback: nothing waits, so a
    // read times out.
    RawSettopClient bulkIn;
    ASSERT_TRUE(bulkIn.open(socket(), "PIPE02"));
    // Status 1 with no bytes is the answer when the 100 ms wait ends with nothing to read.
    auto packet = bulkIn.read(8192, 100);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->status, 1);
    EXPECT_EQ(packet->count, 0u);
    // A data chunk without a transfer.
    auto chunk = device.control(DATA, Descriptor(16));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->status, 0);
}

// An operation letter the settop does not know ends the connection rather than getting an error
// reply.
TEST_F(SimulatorLink, UnknownOperationEndsTheConnection) {
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    ASSERT_TRUE(device.sendRaw({'X', 0, 0, 0, 0}));
    EXPECT_TRUE(device.closedByPeer(2000));
}

// An empty message pipe answers status 1 once the 50 ms wait runs out. A 4-byte buffer cannot hold
// an 8-byte message, so it is refused with status 2.
TEST_F(SimulatorLink, MessagePipeTimesOutEmptyAndRefusesSmallBuffers) {
    RawSettopClient events;
    ASSERT_TRUE(events.open(socket(), "PIPE00"));
    auto empty = events.read(8, 50);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 1);
    EXPECT_EQ(empty->count, 0u);
    auto small = events.read(4, 50);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 2);
}

// The reader blocks with no time-out before the transfer begins. The acknowledgement queued when
// all 100 bytes are stored must wake it. The stream itself does not wait for acknowledgements, so
// the thread is the only reader of that message.
TEST_F(SimulatorLink, WaitingReaderGetsTheMessageAsItIsQueued) {
    RawSettopClient events;
    ASSERT_TRUE(events.open(socket(), "PIPE00"));
    std::optional<RawReply> got;
    std::thread reader([&] { got = events.read(64, 0); }); // waits for ever
    HeaderFields h;
    h.type = {7, 1, 1, 0};
    h.totalLength = 100;
    TransferSession session(socket());
    ASSERT_TRUE(session.sendHeader(HeaderBlock(h)));
    ASSERT_TRUE(session.openDataPipes());
    EXPECT_EQ(session.stream(Pattern(100), 0, 100, false).sent, 100u);
    reader.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    // The first four bytes carry 100, the stream's total, big-endian.
    EXPECT_EQ(got->bytes, (std::vector<uint8_t>{0, 0, 0, 100, 1, 0, 0, 0}));
}

// The connection count reaching 1 shows that the waiting read has reached the settop. After the
// hang-up the count must fall to 0, even though no message ever came.
TEST_F(SimulatorLink, ReaderThatHangsUpWhileWaitingIsLetGo) {
    RawSettopClient events;
    ASSERT_TRUE(events.open(socket(), "PIPE00"));
    ASSERT_TRUE(events.sendRaw({'R', 8, 0, 0, 0, 0, 0, 0, 0})); // no time-out
    ASSERT_TRUE(WaitUntil([&] { return settop().openConnections() == 1; }));
    events.close();
    EXPECT_TRUE(WaitUntil([&] { return settop().openConnections() == 0; }));
}

// Four connections are open: the device, the data pipe and two message-pipe clients, one of which
// waits for ever.
TEST_F(SimulatorLink, UnplugClosesEveryConnectionAndReplugServesAgain) {
    RawSettopClient device, events, data;
    ASSERT_TRUE(device.open(socket(), ""));
    ASSERT_TRUE(events.open(socket(), "PIPE00"));
    ASSERT_TRUE(data.open(socket(), "PIPE03"));
    std::optional<RawReply> waiting;
    RawSettopClient waiter;
    ASSERT_TRUE(waiter.open(socket(), "PIPE00"));
    std::thread reader([&] { waiting = waiter.read(8, 0); });
    ASSERT_TRUE(WaitUntil([&] { return settop().openConnections() == 4; }));

    settop().unplug();
    reader.join();
    // Unplugging ends the waiting read with no reply, so the optional stays empty rather than
    // holding a status.
    EXPECT_FALSE(waiting) << "a waiting read must fail, not answer";
    EXPECT_FALSE(fs::exists(socket()));
    EXPECT_TRUE(device.closedByPeer(2000));
    EXPECT_TRUE(events.closedByPeer(2000));
    // The data pipe no longer takes a write.
    EXPECT_FALSE(data.write(std::vector<uint8_t>(16, 0)));
    RawSettopClient late;
    // With the socket file gone, a new client cannot connect until the replug.
    EXPECT_FALSE(late.open(socket(), ""));

    std::string error;
    ASSERT_TRUE(settop().replug(&error)) << error;
    EXPECT_TRUE(fs::exists(socket()));
    ASSERT_TRUE(late.open(socket(), ""));
    auto status = late.controlRead(STATUS, 128);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->count, 128u);
}

// A second simulator on a path in use fails to start, and its error names the path. Once the first
// stops, the same object can start on that path.
TEST_F(SimulatorLink, StopRemovesTheSocketAndASecondSettopCannotTakeIt) {
    SimulatorConfig c = config();
    c.socketPath = socket();
    SettopSimulator second(c);
    std::string error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_NE(error.find(socket()), std::string::npos) << error;
    settop().stop();
    EXPECT_FALSE(fs::exists(socket()));
    // A stale socket file of a settop that died is taken over.
    ASSERT_TRUE(second.start(&error)) << error;
    EXPECT_TRUE(fs::exists(socket()));
}

TEST_F(SimulatorLink, DefaultSocketLivesInTheSettopDirectory) {
    // The default socket is box.sock in a settop directory under the root, and that directory is
    // open to its owner only.
    EXPECT_EQ(socket(), (root() / "settop" / "box.sock").string());
    EXPECT_EQ(fs::status(root() / "settop").permissions() & fs::perms::all, fs::perms::owner_all);
}

// Four pollers each open a fresh device connection, read status and drop it, in a loop until the
// download ends. Every try must succeed while the 300,000-byte transfer runs.
TEST_F(SimulatorLink, ServesManyClientsWhileATransferRuns) {
    std::atomic<bool> stop{false};
    std::atomic<int> statusReads{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> pollers;
    for (int i = 0; i < 4; ++i) {
        // The pollers share the stop flag and the counters with the main thread, hence the
        // atomics.
        pollers.emplace_back([&] {
            while (!stop) {
                RawSettopClient device;
                auto status =
                    device.open(socket(), "") ? device.controlRead(STATUS, 128) : std::nullopt;
                if (status && status->count == 128)
                    ++statusReads;
                else
                    ++failures;
            }
        });
    }
    const std::vector<uint8_t> stream = Pattern(300000);
    HeaderFields h;
    h.name = "busy.mp3";
    h.totalLength = 300000;
    h.type = {1, 1, 1, 1};
    SendOutcome out = SendDownload(socket(), HeaderBlock(h), stream, true);
    stop = true;
    for (auto& t : pollers)
        t.join();
    EXPECT_EQ(out.sent, 300000u);
    // 300,000 bytes give acknowledgements at 65536, 131072, 196608, 262144 and 300000: five
    // messages.
    EXPECT_EQ(out.messages.size(), 5u);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(statusReads, 0);
    EXPECT_EQ(settop().songCounts()[0], 1);
}

} // namespace
} // namespace revazavu::simtest
