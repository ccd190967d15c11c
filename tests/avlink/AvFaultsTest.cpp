// What goes wrong between the manager and the settop simulator: broken packets, a pulled
// cable, cancels, a full disk, no settop at all; and sections past 2 GiB.

#include "AvTestSupport.h"
#include "avlink/KvfFile.h"
#include "link/SettopClaim.h"
#include "link/SettopDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace revazavu::avtest {
namespace {

namespace fs = std::filesystem;

// Builds the exact line that AvLog::error writes for a number, as the AvLog test below shows for
// 1637, so the expected log can be compared line for line.
std::string ErrorAt(int line) {
    return "Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:" + std::to_string(line) + "\n";
}

// A local recording file with these sections.
void WriteKvf(const fs::path& path, const std::vector<uint8_t>& header,
              const std::vector<uint8_t>& capmt, const std::vector<uint8_t>& stream) {
    // The lengths are the section sizes and totalLength is their sum; for example, a 100-byte
    // header, an empty capmt and a 4 MiB stream give 100 + 0 + 4194304.
    KvfHeader h;
    h.fileHeaderLength = header.size();
    h.capmtLength = capmt.size();
    h.streamLength = stream.size();
    h.totalLength = header.size() + capmt.size() + stream.size();
    const auto head = EncodeKvfHeader(h);
    std::vector<uint8_t> bytes(head.begin(), head.end());
    // Appends the sections in the order file header, capmt, stream after the encoded header, so
    // the stream starts at 88 plus the two earlier lengths, which is the StreamOffset the format
    // test checks.
    for (const auto* s : {&header, &capmt, &stream})
        bytes.insert(bytes.end(), s->begin(), s->end());
    WriteBytes(path, bytes);
}

// A partly arrived recording lives in an entry of disk/av whose name starts with ".incoming-"; the
// 2 GiB test reads its stream file from there. A missing av folder sets ec, ends the loop and
// counts as nothing incoming.
bool NothingIncoming(const fs::path& disk) {
    std::error_code ec;
    for (fs::directory_iterator it(disk / "av", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(".incoming-"))
            return false;
    return true;
}

// One broken-upload case: a name for the test, the faults given to the simulator, and the error
// lines the log must hold.
struct UploadFault {
    const char* label;
    SimulatorFaults faults;
    std::vector<int> lines; // "Error at" lines expected, in order
};

// Runs LeavesNoFileBehind once for each UploadFault listed in the instantiation below.
class BrokenUpload : public AvSimTest, public ::testing::WithParamInterface<UploadFault> {};

TEST_P(BrokenUpload, LeavesNoFileBehind) {
    // Seeds a settop recording with a 100-byte header, a 188-byte capmt and a 200,000-byte stream.
    // The list must be read first because the upload names its recording by list index.
    seed(sim::AvHeaderSection("Broken", 10, 100), Pattern(188, 1), Pattern(200000, 2));
    ASSERT_TRUE(readList());
    // The faults are set only after the list read, so the read itself goes through unbroken.
    sim->setFaults(GetParam().faults);
    const fs::path path = dir.path() / "1.kvf";
    ASSERT_EQ(run([&] { return mgr.UploadAvFile(0, path.string()); }), AvEvent::Failed);
    EXPECT_FALSE(fs::exists(path));
    // The failure text must name the local destination, whichever fault caused it.
    EXPECT_NE(mgr.LastFailure().find(path.string()), std::string::npos) << mgr.LastFailure();
    std::string expected;
    for (int line : GetParam().lines)
        expected += ErrorAt(line);
    // Takes every "Error at" line from the log, from the match through its newline, in the order
    // written.
    std::string errors;
    std::string log = logText();
    for (size_t at = log.find("Error at"); at != std::string::npos;
         at = log.find("Error at", at + 1))
        errors += log.substr(at, log.find('\n', at) + 1 - at);
    // Comparing the whole string means an extra, missing or reordered error line fails the case.
    EXPECT_EQ(errors, expected);
}

SimulatorFaults PacketFault(AvPacketFault kind, uint32_t packet) {
    SimulatorFaults f;
    f.avPacketFault = kind;
    f.avFaultPacket = packet;
    return f;
}

SimulatorFaults Unplug(uint64_t bytes) {
    SimulatorFaults f;
    f.unplugAfterBytes = bytes;
    return f;
}

// Sections of 100 and 188 bytes are one packet each; the stream's packet 3 is the first
// that only the stream has.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenUpload,
    ::testing::Values(
        UploadFault{"wrong_marker", PacketFault(AvPacketFault::WrongMarker, 3), {231, 1637, 2683}},
        UploadFault{"number_out_of_turn", PacketFault(AvPacketFault::SkipNumber, 3), {1637, 2683}},
        UploadFault{"oversized_size", PacketFault(AvPacketFault::OversizedSize, 3), {1664, 2683}},
        UploadFault{"unplug_in_stream", Unplug(100000), {231, 1637, 2683}},
        UploadFault{
            "header_packet_broken", PacketFault(AvPacketFault::WrongMarker, 0), {231, 1225, 2667}}),
    [](const auto& info) { return std::string(info.param.label); });

using AvFaults = AvSimTest;

// A 4 MiB stream (4 << 20 = 4194304 bytes) is 64 chunks of 65,536 bytes, so a cancel on the first
// progress event should stop it long before the end.
TEST_F(AvFaults, ACancelledUploadFailsAndLeavesNoFile) {
    seed({}, {}, Pattern(4 << 20, 3));
    ASSERT_TRUE(readList());
    // Counted in the callback and read on the test thread after the run; only the first progress
    // event cancels, and CancelUpload's result is added, so 1 means that cancel was accepted.
    std::atomic<int> cancels{0};
    events.onEvent = [&](AvEvent kind, int) {
        if (kind == AvEvent::Progress && cancels == 0)
            cancels += mgr.CancelUpload();
    };
    const fs::path path = dir.path() / "1.kvf";
    ASSERT_EQ(run([&] { return mgr.UploadAvFile(0, path.string()); }), AvEvent::Failed);
    EXPECT_EQ(cancels.load(), 1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(mgr.LastFailure(), "Upload cancelled: " + path.string());
    EXPECT_LT(events.progress().size(), 10u); // stopped well before 64 chunks
    // Once the upload has failed, no upload is running, so a further cancel reports false.
    EXPECT_FALSE(mgr.CancelUpload());         // nothing runs any more
}

TEST_F(AvFaults, ACancelledDownloadAbortsAndTheSettopKeepsNothing) {
    const fs::path path = dir.path() / "big.kvf";
    // A local recording whose 4 MiB stream is far larger than one chunk, so a cancel on the first
    // progress event comes while most of it is still unsent.
    WriteKvf(path, Pattern(100, 1), {}, Pattern(4 << 20, 2));
    events.onEvent = [&](AvEvent kind, int) {
        if (kind == AvEvent::Progress)
            mgr.CancelDownload();
    };
    ASSERT_EQ(run([&] { return mgr.DownloadAvFile(path.string()); }), AvEvent::Failed);
    // Exactly one progress event shows that the cancel took effect before a second chunk.
    EXPECT_EQ(events.progress().size(), 1u); // the cancel took effect before the next chunk
    // The cancel's log line must be followed directly by its error line, with nothing between
    // them.
    EXPECT_NE(logText().find("Cancel download\n" + ErrorAt(2722)), std::string::npos);
    ASSERT_TRUE(readList());
    // Reading the list again shows that the settop dropped the aborted recording and left no
    // partial entry behind.
    EXPECT_EQ(mgr.GetAvFileCount(), 0);
    EXPECT_TRUE(NothingIncoming(disk()));
}

// Another program sending to the settop: neither copy starts, the holder is named, and no
// file is made on either side.
TEST_F(AvFaults, WhileAnotherProgramSendsNeitherCopyStarts) {
    seed({}, {}, Pattern(100000, 3));
    ASSERT_TRUE(readList());
    const fs::path local = dir.path() / "up.kvf";
    WriteKvf(local, Pattern(100, 1), {}, Pattern(100000, 2));
    std::string holder;
    // Takes the settop claim as a second holder would; on failure, holder receives the text that
    // ASSERT prints.
    auto other = SettopClaim::Take(OpenSettopDevice().path(), &holder);
    ASSERT_TRUE(other) << holder;
    // The claim is taken in this test process, so the refusal names this process's pid.
    const std::string refusal = "avlink_simulator (pid " + std::to_string(::getpid()) +
                                ") is sending to the settop; wait for it to end";

    const fs::path copy = dir.path() / "1.kvf";
    ASSERT_EQ(run([&] { return mgr.UploadAvFile(0, copy.string()); }), AvEvent::Failed);
    EXPECT_EQ(mgr.LastFailure(), refusal);
    EXPECT_FALSE(fs::exists(copy));
    // Releases the claim so the list read can run, then takes it again to block the download as
    // well.
    other.reset();
    ASSERT_TRUE(readList());
    other = SettopClaim::Take(OpenSettopDevice().path(), &holder);
    ASSERT_TRUE(other) << holder;
    ASSERT_EQ(run([&] { return mgr.DownloadAvFile(local.string()); }), AvEvent::Failed);
    EXPECT_TRUE(NothingIncoming(disk()));

    // With the claim gone, the same upload finishes, which shows the earlier refusals came only
    // from the claim.
    other.reset();
    ASSERT_EQ(run([&] { return mgr.UploadAvFile(0, copy.string()); }), AvEvent::Finished);
    EXPECT_TRUE(fs::exists(copy));
}

TEST_F(AvFaults, ACancelOutsideTheStreamStepDoesNothing) {
    const fs::path path = dir.path() / "rec.kvf";
    WriteKvf(path, Pattern(70000, 1), Pattern(200, 2), Pattern(1000, 3));
    events.onEvent = [&](AvEvent kind, int) {
        if (kind == AvEvent::Progress) { // the stream's last chunk: the header step follows
            EXPECT_FALSE(mgr.CancelDownload());
        }
    };
    // Spins beside the download and tries to cancel whenever the header or capmt step is running.
    // std::jthread's destructor requests a stop and joins, so an ASSERT that fails early does not
    // leave the thread running.
    std::jthread canceller([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (mgr.Phase() == AvPhase::DownloadHeader || mgr.Phase() == AvPhase::DownloadCapmt)
                mgr.CancelDownload();
            std::this_thread::yield();
        }
    });
    // Cancels during the header and capmt steps change nothing: the download still finishes and
    // one recording is on the settop.
    ASSERT_EQ(run([&] { return mgr.DownloadAvFile(path.string()); }), AvEvent::Finished);
    canceller.request_stop();
    ASSERT_TRUE(readList());
    EXPECT_EQ(mgr.GetAvFileCount(), 1);
}

TEST_F(AvFaults, AnUnpluggedSettopDropsAHalfArrivedRecording) {
    const fs::path path = dir.path() / "rec.kvf";
    // A stream of 300,000 bytes with the cable pulled after 100,000, so the recording is cut off
    // partway through.
    WriteKvf(path, Pattern(100, 1), {}, Pattern(300000, 2));
    sim->setFaults(Unplug(100000));
    ASSERT_EQ(run([&] { return mgr.DownloadAvFile(path.string()); }), AvEvent::Failed);
    // The expected run of errors includes a blank line after the first one, and all five must
    // appear consecutively.
    EXPECT_NE(logText().find(ErrorAt(287) + "\n" + ErrorAt(407) + ErrorAt(2192) + ErrorAt(332) +
                             ErrorAt(2722)),
              std::string::npos)
        << logText();
    // The faults are cleared before replugging, so that the list read afterwards is not broken
    // again.
    sim->setFaults({});
    ASSERT_TRUE(sim->replug());
    ASSERT_TRUE(readList());
    EXPECT_EQ(mgr.GetAvFileCount(), 0);
    EXPECT_TRUE(NothingIncoming(disk()));
}

class SmallDisk : public AvSimTest {
    // Gives the simulated settop only 3 MB of free disk.
    void configure(SimulatorConfig& config) override { config.freeMb = 3; }
};

TEST_F(SmallDisk, ARecordingTooLargeForTheDiskIsRefused) {
    const fs::path path = dir.path() / "rec.kvf";
    // With a 3,500,000-byte stream, the recording is larger than the 3 MB the settop reports as
    // free.
    WriteKvf(path, Pattern(100, 1), {}, Pattern(3500000, 2));
    std::array<uint32_t, 4> info{};
    // ReadDiskInfo fills four words; the second one is passed to AvRecordingFits as the free
    // space.
    ASSERT_TRUE(mgr.ReadDiskInfo(&info));
    ASSERT_TRUE(readList());
    std::optional<KvfHeader> header = ReadKvfHeader(path.string());
    ASSERT_TRUE(header);
    EXPECT_FALSE(AvRecordingFits(*header, info[1], mgr.GetAvFileCount())); // "HDD is full."
    // A settop told anyway takes what fits and refuses the rest.
    ASSERT_EQ(run([&] { return mgr.DownloadAvFile(path.string()); }), AvEvent::Failed);
    ASSERT_TRUE(readList());
    // The refused recording leaves neither a list entry nor an incoming folder behind.
    EXPECT_EQ(mgr.GetAvFileCount(), 0);
    EXPECT_TRUE(NothingIncoming(disk()));
}

TEST(AvNoSettop, EveryRequestFailsWithItsLineAndTheSinkDecidesWhereItGoes) {
    TempDir dir;
    // The settop folder is an empty temporary folder, so every request fails to reach a settop.
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", dir.str()};
    CUsbMgrCtrl mgr;
    std::string log;
    mgr.Log().setWriter([&](std::string_view text) { log.append(text); });
    bool busy = false;
    std::array<uint32_t, 4> info{};
    EXPECT_FALSE(mgr.IsSettopBusy(&busy));
    EXPECT_FALSE(mgr.ReadDiskInfo(&info));
    // Each failed request writes its own error line, once.
    EXPECT_EQ(log, ErrorAt(516) + ErrorAt(594));
    // With the Silent sink, the failed request writes nothing more to the writer.
    mgr.Log().setSink(AvLog::Sink::Silent);
    EXPECT_FALSE(mgr.IsSettopBusy(&busy));
    EXPECT_EQ(log, ErrorAt(516) + ErrorAt(594));
    // A failed StartOperation leaves no operation recorded.
    EXPECT_FALSE(mgr.StartOperation(7));
    EXPECT_EQ(mgr.Operation(), AvOperation::None);
    EXPECT_FALSE(mgr.UploadAvFile(0, "/tmp/x.kvf")); // no list, no index 0
    // An empty local path is refused at once.
    EXPECT_FALSE(mgr.DownloadAvFile(""));
}

TEST_F(AvFaults, ReachesAStreamSectionBeyond2GiB) {
    // A sparse file: a file-header section of 2 GiB + 100 zeros, then a small stream.
    const uint64_t a = (uint64_t(1) << 31) + 100;
    const std::vector<uint8_t> stream = Pattern(70000, 4);
    KvfHeader h;
    h.fileHeaderLength = a;
    h.streamLength = stream.size();
    h.totalLength = a + stream.size();
    const fs::path path = dir.path() / "huge.kvf";
    const auto head = EncodeKvfHeader(h);
    // Only the header and the stream are written; the bytes between them are a hole and read as
    // zeros, so the file uses little real disk.
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    // The stream is placed at 88 + a, the stream offset for an empty capmt. off_t must hold a
    // value past 2^31 here.
    ASSERT_EQ(::pwrite(fd, stream.data(), stream.size(), off_t(88 + a)), ssize_t(stream.size()));
    ::close(fd);

    // The stream step comes first; once it is whole, the settop's copy is taken, and the
    // cable goes a megabyte into the file-header step.
    std::vector<uint8_t> arrived;
    // At progress 100, the stream step is whole, so the callback copies the stream file from the
    // settop's incoming folder before the unplug ends the download.
    events.onEvent = [&](AvEvent kind, int value) {
        if (kind != AvEvent::Progress || value != 100)
            return;
        std::error_code ec;
        for (fs::directory_iterator it(disk() / "av", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with(".incoming-"))
                arrived = ReadBytes(it->path() / "stream");
    };
    sim->setFaults(Unplug(1 << 20));
    ASSERT_EQ(run([&] { return mgr.DownloadAvFile(path.string()); }), AvEvent::Failed);
    // An intact stream shows that the reader found the stream bytes beyond the 2 GiB mark.
    EXPECT_EQ(arrived, stream);
    EXPECT_NE(logText().find(ErrorAt(2730)), std::string::npos);
}

} // namespace
} // namespace revazavu::avtest
