// Parts of the simulator that need no socket: the status block, the checksum the settop
// verifies, and the program's options.

#include "SimTestSupport.h"
#include "settop/SimulatorDisk.h"
#include "settop/SimulatorOptions.h"
#include "settop/StatusBlock.h"
#include "settop/StreamChecksum.h"

#include <fstream>

namespace revazavu::simtest {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can place a file in a folder the disk has not made
// yet. The file holds `size` copies of 'x', so its size on disk is exactly `size`.
void MakeFile(const fs::path& path, size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST(StatusBlock, ReportsTheDiskAsFoundOnIt) {
    TempDir tmp;
    // The disk has a capacity of 40,000 MB and 30,000 MB free. The files are written only after
    // prepare() succeeds, so the figures come from what is found on disk.
    sim::SimulatorDisk disk((tmp.path() / "disk").string(), 40000, 30000);
    std::string error;
    ASSERT_TRUE(disk.prepare(&error)) << error;
    const fs::path d = tmp.path() / "disk";
    MakeFile(d / "fav1/a.mp3", 1048576);
    MakeFile(d / "fav1/b.mp3", 262144);
    MakeFile(d / "fav1/c.mp3", 100);
    // The total in the comment below, 1,048,576 + 262,144 + 100 + 100 + 200,000 + 1,000 + 1,024 =
    // 1,512,944, includes this 1,024-byte meta file, so it counts as used space.
    MakeFile(d / "fav1/.c.mp3.meta", 1024);
    MakeFile(d / "fav8/d.mp3", 100);
    MakeFile(d / "album2/p1.pta", 200000);
    MakeFile(d / "album2/p2.pta", 1000);
    // A transfer under way counts neither as an entry nor as used space.
    MakeFile(d / "fav2/.incoming-1-1.part", 5 * 1048576);

    // 1,512,944 bytes stored take 2 MB of the 30,000 free.
    const std::array<uint8_t, 76> head = {
        0x00, 0x00, 0x9C, 0x40, 0x00, 0x00, 0x75, 0x2E, 0x00, 0x00, 0x00, 0x04, // figures
        0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x01, // songs of FAV 1 .. FAV 8
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, // pictures of albums 1 .. 8
        'T',  'E',  'S',  'T',  'B',  'O',  'X',  '-',  '7',  0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0};
    // The used figure is rounded up to whole megabytes: 1,512,944 bytes is about 1.44 MB, which
    // counts as 2.
    sim::StatusBlock block =
        sim::EncodeStatusBlock(disk.figures(), sim::MakeModelField("TESTBOX-7"));
    // Only the first 76 bytes have fixed expected values. The next check requires every byte after
    // them to be zero.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), block.begin()));
    EXPECT_TRUE(std::all_of(block.begin() + 76, block.end(), [](uint8_t b) { return b == 0; }));
}

TEST(StatusBlock, FreeSpaceNeverGoesBelowZero) {
    TempDir tmp;
    // A capacity of 10 MB with 1 MB free, followed by a 3 MB file, uses more than the free space.
    // An unclamped unsigned difference would wrap to a huge value instead of 0.
    sim::SimulatorDisk disk((tmp.path() / "disk").string(), 10, 1);
    ASSERT_TRUE(disk.prepare(nullptr));
    MakeFile(tmp.path() / "disk/fav1/big.mp3", 3 * 1048576);
    // Both the byte count and the megabyte figure in the block are checked, because each must stop
    // at zero on its own.
    EXPECT_EQ(disk.freeBytes(), 0u);
    EXPECT_EQ(disk.figures().freeMb, 0u);
}

TEST(StatusBlock, ModelIsCutToThirtyCharacters) {
    // The input is 36 characters long, so the last six are dropped.
    sim::ModelField field = sim::MakeModelField("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const std::string expected = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), field.begin()));
    // Bytes 30 and 31 stay zero, so even a model of full length is followed by zero bytes in the
    // field.
    EXPECT_EQ(field[30], 0);
    EXPECT_EQ(field[31], 0);
}

TEST(StreamChecksum, MatchesTheDefinitionHoweverTheBytesArrive) {
    sim::StreamChecksum abc;
    const std::array<uint8_t, 3> text = {'a', 'b', 'c'};
    abc.add(text);
    // Three bytes fed in one call must give this fixed value.
    EXPECT_EQ(abc.value(), 0x2C17398Cu);

    // Two full slices, a slice boundary falling inside a piece, and a short last slice.
    const std::vector<uint8_t> data = Pattern(2 * 65536 + 1234, 7);
    // Pieces of 1 and 4,095 bytes cross slice boundaries many times. Pieces of 65,536 bytes match
    // a slice exactly. Pieces of 70,000 bytes end 4,464 bytes into the second slice.
    for (size_t piece : {size_t(1), size_t(4095), size_t(65536), size_t(70000)}) {
        sim::StreamChecksum sum;
        for (size_t at = 0; at < data.size(); at += piece)
            sum.add(std::span(data).subspan(at, std::min(piece, data.size() - at)));
        // The running sum, however the data was split, must equal the reference computed over the
        // whole buffer at once.
        EXPECT_EQ(sum.value(), ReferenceSliceChecksum(data)) << "pieces of " << piece;
    }
}

// `errorMentions` must appear somewhere in the error text. An empty one is found in any string,
// including an empty error, so the case that should succeed asserts nothing about the error.
struct OptionCase {
    std::vector<std::string> args;
    bool ok;
    std::string errorMentions;
};

class SimulatorOptionsErrors : public ::testing::TestWithParam<OptionCase> {};

TEST_P(SimulatorOptionsErrors, NameWhatDoesNotFit) {
    SimulatorOptions options;
    std::string error;
    EXPECT_EQ(ParseSimulatorOptions(GetParam().args, &options, &error), GetParam().ok);
    // The error is checked for every case, including the one that succeeds.
    EXPECT_NE(error.find(GetParam().errorMentions), std::string::npos) << error;
}

// 4294967296 is one more than the largest 32-bit unsigned value. Models of 31 and 30 characters
// sit on either side of the 30-character field. Error codes 5 and 1 are rejected, while 3 is
// accepted in SwitchOnEveryFault.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorOptionsErrors,
    ::testing::Values(OptionCase{{"--capacity-mb"}, false, "--capacity-mb needs a value"},
                      OptionCase{{"--capacity-mb", "-5"}, false, "--capacity-mb"},
                      OptionCase{{"--free-mb", "4294967296"}, false, "--free-mb"},
                      OptionCase{{"--free-mb", "12x"}, false, "--free-mb"},
                      OptionCase{{"--error-message", "5"}, false, "--error-message"},
                      OptionCase{{"--error-message", "1"}, false, "--error-message"},
                      OptionCase{{"--verbose=1"}, false, "--verbose takes no value"},
                      OptionCase{{"--frobnicate"}, false, "unknown option --frobnicate"},
                      OptionCase{{"--socket="}, false, "--socket"},
                      OptionCase{{"--model", std::string(31, 'M')}, false, "--model"},
                      OptionCase{{"--model", std::string(30, 'M')}, true, ""},
                      OptionCase{{"--av-packet-fault", "colour:1"}, false, "--av-packet-fault"},
                      OptionCase{{"--av-packet-fault", "size"}, false, "--av-packet-fault"}));

TEST(SimulatorOptions, SetUpTheSettop) {
    SimulatorOptions o;
    std::string error;
    // The arguments mix "--name value", "--name=value" and the short "-v", so all three spellings
    // are shown to reach the config.
    ASSERT_TRUE(ParseSimulatorOptions({"--socket", "/x/y.sock", "--disk=/d", "--capacity-mb", "100",
                                       "--free-mb=50", "--model", "M1", "-v"},
                                      &o, &error))
        << error;
    EXPECT_EQ(o.config.socketPath, "/x/y.sock");
    EXPECT_EQ(o.config.diskDir, "/d");
    EXPECT_EQ(o.config.capacityMb, 100u);
    EXPECT_EQ(o.config.freeMb, 50u);
    EXPECT_EQ(o.config.model, "M1");
    EXPECT_TRUE(o.config.verbose);
    EXPECT_FALSE(o.help);
    // Options that are not faults leave every fault at its default.
    EXPECT_EQ(o.faults, SimulatorFaults{});
}

TEST(SimulatorOptions, DefaultsLeavePathsToTheSettop) {
    SimulatorOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimulatorOptions({}, &o, &error));
    EXPECT_TRUE(o.config.socketPath.empty());
    EXPECT_TRUE(o.config.diskDir.empty());
    // These defaults equal the capacity and free space used by the status block test above.
    EXPECT_EQ(o.config.capacityMb, 40000u);
    EXPECT_EQ(o.config.freeMb, 30000u);
    EXPECT_FALSE(o.config.verbose);
}

TEST(SimulatorOptions, SwitchOnEveryFault) {
    SimulatorOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimulatorOptions(
        {"--no-ack", "--ack-delay", "250", "--error-message", "3", "--error-after", "65536",
         "--busy", "--refuse-header", "--refuse-data", "--unplug-after=8192", "--short-status",
         "--pipe-write-fails", "--av-packet-fault=number:3", "--demo-recordings", "--help",
         "--pipe-read-fails", "--corrupt-echo", "--refuse-open=PIPE02"},
        &o, &error))
        << error;
    SimulatorFaults expected;
    expected.noAck = true;
    expected.ackDelayMs = 250;
    expected.errorCode = 3;
    expected.errorAfterBytes = 65536;
    expected.busy = true;
    expected.refuseHeader = true;
    expected.refuseData = true;
    expected.unplugAfterBytes = 8192;
    expected.shortStatus = true;
    expected.pipeWriteFails = true;
    // "number:3" splits into the fault kind and the packet it applies to.
    expected.avPacketFault = AvPacketFault::SkipNumber;
    expected.avFaultPacket = 3;
    expected.pipeReadFails = true;
    expected.corruptEcho = true;
    expected.refuseOpen = "PIPE02";
    EXPECT_EQ(o.faults, expected);
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.demoRecordings);
}

TEST(SimulatorOptions, RefuseOpenNamesTheDeviceOrAPipe) {
    const struct {
        const char* value;
        std::optional<std::string> refused;
    } cases[] = {
        {"device", ""}, {"PIPE03", "PIPE03"}, {"PIPE04", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        SimulatorOptions o;
        std::string error;
        const bool ok = ParseSimulatorOptions({"--refuse-open", c.value}, &o, &error);
        // Parsing must succeed exactly for the cases that expect a stored value.
        EXPECT_EQ(ok, c.refused.has_value()) << c.value << ": " << error;
        if (ok) {
            EXPECT_EQ(o.faults.refuseOpen, c.refused) << c.value;
        }
    }
}

} // namespace
} // namespace revazavu::simtest
