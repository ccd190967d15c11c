// Complete downloads over the socket, as the program sends them: where each kind lands on
// the settop's disk, what the settop acknowledges, and what its status then reports.

#include "SimTestSupport.h"

#include <fstream>

namespace revazavu::simtest {
namespace {

namespace fs = std::filesystem;

// One acknowledgement for each full 64 KiB reached, then one for the total. A total of 92243 gives
// 65536 and 92243. A total of exactly 65536 skips the loop and gives 65536 once.
std::vector<Message> ExpectedAcks(uint32_t total) {
    std::vector<Message> acks;
    for (uint32_t at = 65536; at < total; at += 65536)
        acks.push_back(AckMessage(at));
    acks.push_back(AckMessage(total));
    return acks;
}

// Takes a by value, so the caller's vector is left as it was.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Returns empty when the open fails or status is not 1, so a caller's check for 128 bytes catches
// both.
std::vector<uint8_t> StatusOf(const std::string& socket) {
    RawSettopClient device;
    if (!device.open(socket, ""))
        return {};
    auto reply = device.controlRead(STATUS, 128);
    return reply && reply->status == 1 ? reply->bytes : std::vector<uint8_t>{};
}

using SimulatorTransfer = SimulatorTest;

// The stream is a 512-byte prefix followed by the MP3. The prefix holds the tag from byte 0 and
// the play time at byte 128.
TEST_F(SimulatorTransfer, SongLandsInItsListWithTagAndPlayTime) {
    const std::vector<uint8_t> mp3 = ReadBytes(TestData("mp3/vbr_xing_header.mp3"));
    ASSERT_EQ(mp3.size(), 91731u);

    HeaderFields h;
    h.name = "vbr_xing_header.mp3";
    h.totalLength = 91731 + 512;
    h.duration = 245;
    const std::string tag = "TAGA Title";
    std::copy(tag.begin(), tag.end(), h.tag.begin());
    h.listIndex = 2;
    h.type = {1, 1, 1, 1};
    std::vector<uint8_t> prefix(512, 0);
    std::copy(h.tag.begin(), h.tag.end(), prefix.begin());
    // 245 fits in one byte, so bytes 128 to 130 stay zero.
    prefix[131] = 0xF5; // 245 seconds, big-endian at 128
    const std::vector<uint8_t> header = HeaderBlock(h);

    SendOutcome out = SendDownload(socket(), header, Concat(prefix, mp3), true);
    ASSERT_TRUE(out.headerAccepted);
    // 91731 + 512 = 92243.
    EXPECT_EQ(out.sent, 92243u);
    EXPECT_EQ(out.messages, (std::vector<Message>{AckMessage(65536), AckMessage(92243)}));

    // List index 2 stores into fav3. The dot-file next to the song is its sidecar.
    EXPECT_EQ(AllFiles(disk()), (std::vector<std::string>{"fav3/.vbr_xing_header.mp3.meta",
                                                          "fav3/vbr_xing_header.mp3"}));
    EXPECT_EQ(ReadBytes(disk() / "fav3/vbr_xing_header.mp3"), mp3);
    // The stored metadata is the header block followed by the prefix. The song file holds only the
    // MP3.
    EXPECT_EQ(settop().storedMetadata("fav3/vbr_xing_header.mp3"), Concat(header, prefix));

    const std::vector<uint8_t> status = StatusOf(socket());
    ASSERT_EQ(status.size(), 128u);
    // 40,000 MB, 29,999 free (the song and its sidecar take a started megabyte), one song
    // in all, and it is in FAV 3.
    EXPECT_EQ(std::vector<uint8_t>(status.begin(), status.begin() + 20),
              (std::vector<uint8_t>{0x00, 0x00, 0x9C, 0x40, 0x00, 0x00, 0x75, 0x2F, 0x00, 0x00,
                                    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
}

// One content kind: its header, the file size, whether a 512-byte prefix goes before the file, and
// the path it must be stored under.
struct KindCase {
    std::string label;
    HeaderFields header;
    size_t fileBytes;
    bool prefix;
    std::string storedAs;
};

// Width and height default to 0xFFFF for kinds whose header gives no size.
HeaderFields Fields(std::string name, std::array<uint8_t, 4> type, uint32_t listIndex = 0,
                    uint32_t width = 0xFFFF, uint32_t height = 0xFFFF, uint32_t target = 0) {
    HeaderFields h;
    h.name = std::move(name);
    h.type = type;
    h.listIndex = listIndex;
    h.width = width;
    h.height = height;
    h.targetAddress = target;
    return h;
}

class SimulatorKinds : public SimulatorTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SimulatorKinds, StoreEachKindInItsPlace) {
    const KindCase& c = GetParam();
    std::vector<uint8_t> file = Pattern(c.fileBytes, 3);
    const uint8_t kind = c.header.type[0];
    if (kind == 2) // firmware names its model from byte 1 on
        std::copy_n("REVAZAVU-SIM", 13, file.begin() + 1);
    if (kind == 3) // a database from byte 0 on
        std::copy_n("REVAZAVU-SIM\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32, file.begin());
    // Only the song and photo cases carry a prefix. It ends up in the metadata, not in the stored
    // file.
    const std::vector<uint8_t> prefix = c.prefix ? Pattern(512, 9) : std::vector<uint8_t>{};
    const std::vector<uint8_t> stream = Concat(prefix, file);
    HeaderFields h = c.header;
    h.totalLength = static_cast<uint32_t>(stream.size());
    // Kinds 3, 4, 5 and 8 must carry a checksum over the whole stream, prefix included.
    if (kind == 3 || kind == 4 || kind == 5 || kind == 8)
        h.checksum = ReferenceSliceChecksum(stream);
    const std::vector<uint8_t> header = HeaderBlock(h);

    // Databases and backgrounds send no acknowledgements, so the sender must not wait for any.
    const bool acked = kind != 3 && kind != 4;
    TransferSession session(socket());
    ASSERT_TRUE(session.openEventPipe());
    auto accepted = session.sendHeader(header);
    ASSERT_TRUE(accepted && accepted->status == 1 && accepted->count == 512);
    ASSERT_TRUE(session.openDataPipes());
    SendOutcome out = session.stream(stream, 0, stream.size(), acked);
    EXPECT_EQ(out.sent, stream.size());
    if (acked) {
        EXPECT_EQ(out.messages, ExpectedAcks(h.totalLength));
    } else {
        // A time-out answer (status 1) within 200 ms, together with an empty message log, shows
        // that nothing was queued.
        auto quiet = session.events().read(8, 200);
        ASSERT_TRUE(quiet);
        EXPECT_EQ(quiet->status, 1) << "a kind without acknowledgements got a message";
        EXPECT_TRUE(settop().sentMessages().empty());
    }

    // Exactly one file, placed by kind. Background list 2 becomes slot3, photo list 7 becomes
    // album8, and the demo and DVD get fixed names whatever their header names.
    std::vector<sim::StoredFile> stored = settop().storedFiles();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].relativePath, c.storedAs);
    EXPECT_EQ(ReadBytes(disk() / c.storedAs), file);
    EXPECT_EQ(settop().storedMetadata(c.storedAs), Concat(header, prefix));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorKinds,
    ::testing::Values(
        KindCase{"Song", Fields("abc.mp3", {1, 1, 1, 1}), 70000, true, "fav1/abc.mp3"},
        KindCase{"Program", Fields("fw.bin", {2, 2, 1, 0}), 100000, false, "firmware/fw.bin"},
        KindCase{"Database", Fields("db.dat", {3, 2, 1, 0}), 278656, false, "database/db.dat"},
        KindCase{"Background", Fields("output.mpg", {4, 1, 2, 0}, 2, 0xFFFF, 0xFFFF, 0xA0400000),
                 70000, false, "background/slot3.mpg"},
        KindCase{"Clip", Fields("Intro.MPG", {5, 1, 1, 0}, 0, 128, 96), 51688, false,
                 "clips/Intro.MPG"},
        KindCase{"Photo", Fields("holiday_.._beach_2004.jpg.pta", {6, 1, 1, 0}, 7, 176, 144), 70688,
                 true, "album8/holiday_.._beach_2004.jpg.pta"},
        KindCase{"Demo", Fields("", {7, 1, 1, 0}, 0, 0, 0), 70000, false, "demo/demo.bin"},
        KindCase{"Dvd", Fields("", {8, 2, 2, 0}, 0, 0, 0, 0xA0400000), 65536, false,
                 "dvd/dvd.rom"}),
    ByLabel);

// A song of `bytes` bytes into FAV `list + 1`, sent whole.
SendOutcome SendSong(const std::string& socket, const std::string& name, uint32_t list,
                     size_t bytes, uint8_t seed = 0) {
    // List index list stores into fav(list + 1). The 512-byte prefix counts in the total, so 1000
    // bytes are sent as 1512.
    HeaderFields h = Fields(name, {1, 1, 1, 1}, list);
    h.totalLength = static_cast<uint32_t>(bytes + 512);
    return SendDownload(socket, HeaderBlock(h), Pattern(bytes + 512, seed), true);
}

// A second song named same.mp3 in one list is kept as "same (2).mp3". The same name in another
// list is stored under that name as it stands.
TEST_F(SimulatorTransfer, RepeatedNamesInOneListKeepBothSongs) {
    ASSERT_EQ(SendSong(socket(), "same.mp3", 0, 1000, 1).sent, 1512u);
    ASSERT_EQ(SendSong(socket(), "same.mp3", 0, 2000, 2).sent, 2512u);
    ASSERT_EQ(SendSong(socket(), "same.mp3", 1, 3000, 3).sent, 3512u);
    std::vector<std::string> paths;
    for (const auto& f : settop().storedFiles())
        paths.push_back(f.relativePath);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"fav1/same (2).mp3", "fav1/same.mp3", "fav2/same.mp3"}));
    // Per-list counts: two songs in FAV 1, one in FAV 2.
    EXPECT_EQ(settop().songCounts(), (std::array<uint16_t, 8>{2, 1, 0, 0, 0, 0, 0, 0}));
}

// Slashes, a newline and a leading dot each become '_'. "../../escaped.mp3" turns into
// "_._.._escaped.mp3", so the file stays in fav1.
TEST_F(SimulatorTransfer, NamesFromTheHeaderStayInsideTheirFolder) {
    for (const std::string name : {"../../escaped.mp3", "/abs.mp3", ".hidden.mp3", "a\nb.mp3"})
        ASSERT_EQ(SendSong(socket(), name, 0, 100).sent, 612u) << name;
    std::vector<std::string> paths;
    for (const auto& f : settop().storedFiles())
        paths.push_back(f.relativePath);
    EXPECT_EQ(paths, (std::vector<std::string>{"fav1/_._.._escaped.mp3", "fav1/_abs.mp3",
                                               "fav1/_hidden.mp3", "fav1/a_b.mp3"}));
    // Eight files: four songs and their four sidecars, and nothing written above the disk.
    EXPECT_EQ(AllFiles(root() / "disk").size(), 8u) << "four songs and their sidecars only";
    EXPECT_FALSE(fs::exists(root() / "escaped.mp3"));
}

// Only the newest firmware is kept: new.bin replaces old.bin and its sidecar. Each background at
// list 0 goes to slot1, and the second one (seed 2) replaces the first.
TEST_F(SimulatorTransfer, NewFirmwareAndBackgroundReplaceTheOldOnes) {
    for (const std::string name : {"old.bin", "new.bin"}) {
        std::vector<uint8_t> image = Pattern(5000, static_cast<uint8_t>(name[0]));
        std::copy_n("REVAZAVU-SIM", 13, image.begin() + 1);
        HeaderFields h = Fields(name, {2, 2, 1, 0});
        h.totalLength = 5000;
        ASSERT_EQ(SendDownload(socket(), HeaderBlock(h), image, true).sent, 5000u);
    }
    for (uint8_t seed : {1, 2}) {
        std::vector<uint8_t> picture = Pattern(3000, seed);
        HeaderFields h = Fields("output.mpg", {4, 1, 2, 0}, 0, 0xFFFF, 0xFFFF, 0xA0400000);
        h.totalLength = 3000;
        h.checksum = ReferenceSliceChecksum(picture);
        // Sent without waiting, since backgrounds get no acknowledgements.
        ASSERT_EQ(SendDownload(socket(), HeaderBlock(h), picture, false).sent, 3000u);
    }
    EXPECT_EQ(AllFiles(disk()),
              (std::vector<std::string>{"background/.slot1.mpg.meta", "background/slot1.mpg",
                                        "firmware/.new.bin.meta", "firmware/new.bin"}));
    EXPECT_EQ(ReadBytes(disk() / "background/slot1.mpg"), Pattern(3000, 2));
}

TEST_F(SimulatorTransfer, DiskSurvivesARestart) {
    // 2 MiB of song plus its 1024-byte sidecar (header and prefix) take three started megabytes,
    // hence 30000 - 3.
    ASSERT_EQ(SendSong(socket(), "kept.mp3", 4, 2 * 1048576).sent, 2u * 1048576 + 512);
    const uint32_t free = settop().freeMb();
    EXPECT_EQ(free, 30000u - 3);
    // What an interrupted transfer of an earlier run left behind goes at start.
    std::ofstream(disk() / "fav2/.incoming-99-1.part") << "partial";

    // After a restart, the free space and list counts are worked out again from what is on disk,
    // and leftover .part files are removed at start.
    SimulatorConfig c = config();
    restart(c);
    EXPECT_EQ(settop().freeMb(), free);
    EXPECT_EQ(settop().songCounts(), (std::array<uint16_t, 8>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(disk() / "fav2/.incoming-99-1.part"));
    const std::vector<uint8_t> status = StatusOf(socket());
    ASSERT_EQ(status.size(), 128u);
    // The list counts take two bytes each from byte 12 on, big-endian. FAV 5 is at bytes 20 and
    // 21, so byte 21 holds its low byte.
    EXPECT_EQ(status[21], 1) << "FAV 5 holds the song";
}

// reason must appear somewhere in the reason the settop logs for the refused header.
struct RefusalCase {
    std::string label;
    HeaderFields header;
    std::string reason;
};

HeaderFields Sized(HeaderFields h, uint32_t total) {
    h.totalLength = total;
    return h;
}

// A 100-byte demo header. The test then overwrites the block's first 256 bytes so that the name
// has no terminating zero.
HeaderFields Unterminated() {
    HeaderFields h = Sized(Fields("", {7, 1, 1, 0}), 100);
    return h;
}

class SimulatorHeaderRefusals : public SimulatorTest,
                                public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Free space is lowered to 1 MB, so a 1,048,577-byte song (one byte over a MiB) is refused as
    // full, while the 600-byte cases fit.
    SimulatorConfig config() const override {
        SimulatorConfig c = SimulatorTest::config();
        c.freeMb = 1;
        return c;
    }
};

TEST_P(SimulatorHeaderRefusals, RefuseWhatTheSettopCannotTake) {
    std::vector<uint8_t> block = HeaderBlock(GetParam().header);
    if (GetParam().label == "NameWithoutTerminator")
        std::fill(block.begin(), block.begin() + 256, 'n');
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    auto reply = device.control(HEADER, block);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->count, 0u);
    auto log = settop().receivedHeaders();
    ASSERT_EQ(log.size(), 1u);
    // A refused header is logged once as not accepted, starts no transfer and writes nothing to
    // disk.
    EXPECT_FALSE(log[0].accepted);
    EXPECT_NE(log[0].reason.find(GetParam().reason), std::string::npos) << log[0].reason;
    EXPECT_FALSE(settop().transferActive());
    EXPECT_TRUE(AllFiles(disk()).empty());
}

// List index 8 is past the eight lists, and 0xFFFFFFFF for a photo selects none. 278657 is one
// byte more than the 278656-byte database the kinds test stores, and 511 is one byte short of the
// song prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorHeaderRefusals,
    ::testing::Values(
        RefusalCase{"UnknownType", Sized(Fields("x", {9, 1, 1, 0}), 100), "unknown content"},
        RefusalCase{"TypeZero", Sized(Fields("x", {0, 1, 1, 0}), 100), "unknown content"},
        RefusalCase{"EmptyStream", Sized(Fields("x", {7, 1, 1, 0}), 0), "empty"},
        RefusalCase{"SongShorterThanPrefix", Sized(Fields("x", {1, 1, 1, 1}), 511), "prefix"},
        RefusalCase{"DatabaseOfWrongSize", Sized(Fields("d", {3, 2, 1, 0}), 278657), "database"},
        RefusalCase{"NoSuchList", Sized(Fields("x", {1, 1, 1, 1}, 8), 600), "no list"},
        RefusalCase{"NoSelection", Sized(Fields("x", {6, 1, 1, 0}, 0xFFFFFFFF), 600), "no list"},
        RefusalCase{"NameWithoutTerminator", Unterminated(), "terminator"},
        RefusalCase{"MoreThanTheFreeSpace", Sized(Fields("x", {1, 1, 1, 1}), 1048577), "full"}),
    ByLabel);

// The header block must be exactly 512 bytes. A 511-byte block is refused, and the logged reason
// quotes its size.
TEST_F(SimulatorTransfer, RefusesTheHeaderBlockOfAnotherSize) {
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    auto reply = device.control(HEADER, std::vector<uint8_t>(511, 0));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_NE(settop().receivedHeaders().at(0).reason.find("511"), std::string::npos);
}

// 500 files put straight into fav4 fill list index 3 without going through the settop, so a header
// for that list is refused. The same header for index 4 (fav5) is accepted.
TEST_F(SimulatorTransfer, AFullListRefusesTheFiveHundredAndFirstSong) {
    for (int i = 0; i < 500; ++i)
        std::ofstream(disk() / "fav4" / ("s" + std::to_string(i) + ".mp3")) << "x";
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    auto full = device.control(HEADER, HeaderBlock(Sized(Fields("x", {1, 1, 1, 1}, 3), 600)));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 0);
    auto other = device.control(HEADER, HeaderBlock(Sized(Fields("x", {1, 1, 1, 1}, 4), 600)));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 1);
}

} // namespace
} // namespace revazavu::simtest
