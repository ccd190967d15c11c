// Recordings copied from the settop simulator to local ".kvf" files and back through the
// manager, over the socket transport.

#include "AvTestSupport.h"
#include "avlink/KvfFile.h"

#include <gtest/gtest.h>

namespace revazavu::avtest {
namespace {

namespace fs = std::filesystem;

// The three parts of one recording, compared part by part between the settop's folder and a local
// file.
struct Sections {
    std::vector<uint8_t> header, capmt, stream;
};

// The sections of a local file, as its header places them.
Sections SectionsOf(const fs::path& file, KvfHeader* header) {
    std::vector<uint8_t> bytes = ReadBytes(file);
    std::optional<KvfHeader> h = DecodeKvfHeader(bytes);
    // When the header doesn't decode, the result is empty sections and *header is left as it was.
    if (!h)
        return {};
    *header = *h;
    // Copies n bytes starting at offset from; iterator arithmetic takes a signed count, hence the
    // casts.
    auto at = [&](uint64_t from, uint64_t n) {
        return std::vector<uint8_t>(bytes.begin() + long(from), bytes.begin() + long(from + n));
    };
    return {at(h->FileHeaderOffset(), h->fileHeaderLength), at(h->CapmtOffset(), h->capmtLength),
            at(h->StreamOffset(), h->streamLength)};
}

using AvTransfer = AvSimTest;

TEST_F(AvTransfer, ListsTheRecordingsOnTheSettopDisk) {
    seed(sim::AvHeaderSection("Harbour at dawn", 95, 1024), Pattern(188, 1), Pattern(5000, 2));
    // 2 * 512 * 1024 bytes is a 1 MiB stream; with no title from the settop, the manager calls it
    // "Recording 2", numbering from 1 by position.
    seed(Pattern(600, 3), {}, Pattern(2 * 512 * 1024, 4)); // no title of the settop's own
    ASSERT_TRUE(readList());
    ASSERT_EQ(mgr.GetAvFileCount(), 2);
    std::string title;
    uint32_t seconds = 0;
    uint32_t kb = 0;
    ASSERT_TRUE(mgr.GetAvFileName(0, &title));
    ASSERT_TRUE(mgr.GetAvFileDuration(0, &seconds));
    ASSERT_TRUE(mgr.GetAvFileSizeKb(0, &kb));
    EXPECT_EQ(title, "Harbour at dawn");
    EXPECT_EQ(seconds, 95u);
    // The expected size rounds the summed lengths up to whole 512-byte units and halves them: 1024
    // + 188 + 5000 = 6212, (6212 + 511) / 512 = 13, and 13 / 2 = 6 in integer division.
    EXPECT_EQ(kb, (1024u + 188 + 5000 + 511) / 512 / 2);
    ASSERT_TRUE(mgr.GetAvFileName(1, &title));
    EXPECT_EQ(title, "Recording 2");
    // An index past the end, a negative index and a null output pointer are each refused.
    EXPECT_FALSE(mgr.GetAvFileName(2, &title));
    EXPECT_FALSE(mgr.GetAvFileName(-1, &title));
    EXPECT_FALSE(mgr.GetAvFileName(0, nullptr));
}

TEST_F(AvTransfer, ADemoDiskComesWithAFewRecordingsOnce) {
    std::string error;
    ASSERT_TRUE(sim::SeedDemoRecordings(disk(), &error)) << error;
    // Seeding a disk that already has recordings keeps them, so the list below still has three.
    ASSERT_TRUE(sim::SeedDemoRecordings(disk(), &error)) << error; // a disk with some is kept
    ASSERT_TRUE(readList());
    std::vector<AvListRecord> list = mgr.AvFileList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Title(), "Mountain railway");
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(FormatAvDuration(list[2].durationSeconds), "01:02:05");
    EXPECT_LT(list[0].SizeKb(), list[1].SizeKb());
    EXPECT_LT(list[1].SizeKb(), list[2].SizeKb());
}

TEST_F(AvTransfer, CopiesTwoRecordingsToFilesAndBackByteForByte) {
    const Sections first{
        sim::AvHeaderSection("Evening news", 1800, 70000), {}, Pattern(1572881, 7)};
    const Sections second{sim::AvHeaderSection("Mountain railway", 3725, 2048), Pattern(376, 8),
                          Pattern(65537, 9)};
    seed(first.header, first.capmt, first.stream);
    seed(second.header, second.capmt, second.stream);
    ASSERT_TRUE(readList());
    std::array<uint32_t, 4> before{};
    ASSERT_TRUE(mgr.ReadDiskInfo(&before));

    const fs::path out = dir.path() / "rec";
    fs::create_directories(out);
    // AvDestinationPath gives "1.kvf" for index 0 and "2.kvf" for index 1, as the reads below
    // expect.
    for (int index : {0, 1}) {
        const std::string path = AvDestinationPath(out.string(), index);
        ASSERT_EQ(run([&] { return mgr.UploadAvFile(index, path); }), AvEvent::Finished)
            << mgr.LastFailure();
    }
    EXPECT_FALSE(events.progress().empty());
    KvfHeader h;
    Sections copy = SectionsOf(out / "1.kvf", &h);
    EXPECT_EQ(copy.header, first.header);
    EXPECT_EQ(copy.capmt, first.capmt);
    EXPECT_EQ(copy.stream, first.stream);
    EXPECT_EQ(h.Title(), "Evening news");
    EXPECT_EQ(h.durationSeconds, 1800u);
    // With no capmt section, the header's total equals the header length plus the stream length.
    EXPECT_EQ(h.totalLength, first.header.size() + first.stream.size());
    copy = SectionsOf(out / "2.kvf", &h);
    EXPECT_EQ(copy.header, second.header);
    EXPECT_EQ(copy.capmt, second.capmt);
    EXPECT_EQ(copy.stream, second.stream);
    EXPECT_EQ(h.Title(), "Mountain railway");

    for (const char* name : {"1.kvf", "2.kvf"})
        ASSERT_EQ(run([&] { return mgr.DownloadAvFile((out / name).string()); }), AvEvent::Finished)
            << mgr.LastFailure();
    ASSERT_TRUE(readList());
    ASSERT_EQ(mgr.GetAvFileCount(), 4);
    // The two copies sent back follow the originals on the settop's disk, at positions 2 and 3.
    // Each of their parts must match the original byte for byte.
    std::vector<sim::AvRecording> stored = sim::AvRecordings(disk()).list();
    ASSERT_EQ(stored.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        const Sections& original = i == 0 ? first : second;
        const fs::path folder = stored[2 + i].folder;
        EXPECT_EQ(ReadBytes(folder / "header"), original.header);
        EXPECT_EQ(ReadBytes(folder / "capmt"), original.capmt);
        EXPECT_EQ(ReadBytes(folder / "stream"), original.stream);
    }
    std::string title;
    ASSERT_TRUE(mgr.GetAvFileName(3, &title));
    EXPECT_EQ(title, "Mountain railway");
    std::array<uint32_t, 4> after{};
    ASSERT_TRUE(mgr.ReadDiskInfo(&after));
    // The first disk figure stays the same, while the second drops once two recordings have been
    // added.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_LT(after[1], before[1]);
}

TEST_F(AvTransfer, NeverReplacesAnExistingFile) {
    seed(sim::AvHeaderSection("Kept", 1, 100), {}, Pattern(1000, 1));
    ASSERT_TRUE(readList());
    const fs::path path = dir.path() / "1.kvf";
    WriteBytes(path, {'m', 'i', 'n', 'e'});
    // An existing destination makes the copy fail without touching the file.
    ASSERT_EQ(run([&] { return mgr.UploadAvFile(0, path.string()); }), AvEvent::Failed);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(mgr.LastFailure(), "Same file name already exists. (" + path.string() + ")");

    const fs::path nowhere = dir.path() / "missing" / "1.kvf";
    // A destination whose folder doesn't exist also fails, with the system's error text in the
    // failure message.
    ASSERT_EQ(run([&] { return mgr.UploadAvFile(0, nowhere.string()); }), AvEvent::Failed);
    EXPECT_EQ(mgr.LastFailure(),
              "Can't create " + nowhere.string() + " (No such file or directory)");
    // Both failures leave their error lines in the manager's log, in this order.
    EXPECT_NE(logText().find("Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:1132\n"
                             "Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:2667\n"),
              std::string::npos);
}

TEST_F(AvTransfer, KeepsAtMost2000RecordsOfALongerList) {
    // Creates 2001 empty recording folders named 0001 to 2001, one more than the list keeps; four
    // digits plus the terminator fit in name.
    for (int i = 1; i <= 2001; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%04d", i);
        fs::create_directories(disk() / "av" / name);
    }
    mgr.Log().setSink(AvLog::Sink::Silent); // 2001 records make 13 packet traces; not needed
    ASSERT_TRUE(readList());
    // The list stops at 2000, and its last record, index 1999, is "Recording 2000".
    EXPECT_EQ(mgr.GetAvFileCount(), 2000);
    std::string title;
    EXPECT_TRUE(mgr.GetAvFileName(1999, &title));
    EXPECT_EQ(title, "Recording 2000");
}

TEST_F(AvTransfer, RefusesASecondStartAndTheShortRequestsWhileAnOperationRuns) {
    seed({}, {}, Pattern(1 << 20, 1));
    ASSERT_TRUE(readList());
    std::atomic<int> refusals{0};
    // The hook runs on the worker while the copy is in progress. It counts the events at which the
    // list read, the busy question and the disk figures are all refused and the list still holds
    // its one record. refusals is atomic because the worker writes it.
    events.onEvent = [&](AvEvent kind, int) {
        if (kind != AvEvent::Progress)
            return;
        bool busy = false;
        std::array<uint32_t, 4> info{};
        refusals += !mgr.ReadAvFileList() && !mgr.IsSettopBusy(&busy) && !mgr.ReadDiskInfo(&info) &&
                    mgr.GetAvFileCount() == 1;
    };
    const fs::path path = dir.path() / "1.kvf";
    ASSERT_EQ(run([&] { return mgr.UploadAvFile(0, path.string()); }), AvEvent::Finished);
    EXPECT_GT(refusals.load(), 0);
    // The file is the 1 MiB stream plus 88 further bytes: 1048576 + 88 = 1048664.
    EXPECT_EQ(ReadBytes(path).size(), 88u + (1 << 20));
}

TEST_F(AvTransfer, AnswersTheBusyQuestionAndTheDiskFigures) {
    // busy starts out true, so the call must overwrite it with false.
    bool busy = true;
    ASSERT_TRUE(mgr.IsSettopBusy(&busy));
    EXPECT_FALSE(busy);
    SimulatorFaults faults;
    faults.busy = true;
    // The simulator's busy fault turns the answer to true.
    sim->setFaults(faults);
    ASSERT_TRUE(mgr.IsSettopBusy(&busy));
    EXPECT_TRUE(busy);
    std::array<uint32_t, 4> info{};
    ASSERT_TRUE(mgr.ReadDiskInfo(&info));
    // The simulator reports 40000 as the first figure and its own free space as the second; a null
    // output is refused.
    EXPECT_EQ(info[0], 40000u);
    EXPECT_EQ(info[1], sim->freeMb());
    EXPECT_FALSE(mgr.ReadDiskInfo(nullptr));
}

} // namespace
} // namespace revazavu::avtest
