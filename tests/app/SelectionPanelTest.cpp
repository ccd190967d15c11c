// The selection panel and the tag editor on real files (temporary copies of the test data),
// selected through the real folder tree.

#include "WindowFixture.h"

#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"
#include "media/Mp3File.h"
#include "widgets/CPathLabel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a files folder under the fixture's temporary dir, made in SetUp, where copies and
// written files go. The helpers then select those files through the folder tree, so selection runs
// the same path as a click.
class SelectionPanelTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Copy and the firmware test write straight into this folder, and copy_file does not
        // create missing parent folders, so it must exist first.
        fs::create_directories(dir / "files");
    }

    // A copy of a test file under `name` in the files folder.
    fs::path Copy(const std::string& testData, const std::string& name) {
        const fs::path target = dir / "files" / name;
        // overwrite_existing lets a name be written again instead of throwing when the target
        // already exists.
        fs::copy_file(TestData(testData), target, fs::copy_options::overwrite_existing);
        return target;
    }

    // A copy of a song without tags, with an ID3v1 tag appended.
    fs::path TaggedSong(const std::string& name, uint8_t genre) {
        const fs::path path = Copy("mp3/xing.mp3", name);
        // The file is read on construction and m_bRead reports it. Because this is EXPECT and not
        // ASSERT, the helper still goes on and returns the path when reading failed.
        CMp3File song(path.string());
        EXPECT_TRUE(song.m_bRead);
        SetTagField(song.m_tag.title, "A Title");
        SetTagField(song.m_tag.artist, "An Artist");
        SetTagField(song.m_tag.album, "An Album");
        SetTagField(song.m_tag.year, "1999");
        SetTagField(song.m_tag.comment, "A Comment");
        // The genre is stored as one raw byte; the tests pass 17, which the editor shows as Rock.
        song.m_tag.genre = genre;
        // Writing the tag makes the file 128 bytes longer than xing.mp3. The size line and the
        // removal test rely on that.
        EXPECT_TRUE(song.WriteTag());
        return path;
    }

    // Selects the file as the user does: in the folder last worked in, shown by the tree.
    void SelectInTree(const fs::path& path) {
        // Writing the last folder first makes RebuildRoots put the song's folder under
        // LastDirItem, where the loop below searches; a failed write stops the helper.
        ASSERT_TRUE(CLastDirSetting::Write(QString::fromStdString(path.parent_path().string())));
        CShellTreeCtrl* tree = dlg->tree();
        tree->RebuildRoots();
        tree->expandItem(tree->LastDirItem());
        QTreeWidgetItem* found = nullptr;
        // Compares each child's label with the bare file name. There is no break, so with
        // duplicate labels the last one wins.
        for (int i = 0; i < tree->LastDirItem()->childCount(); ++i)
            if (tree->LastDirItem()->child(i)->text(0).toStdString() == path.filename())
                found = tree->LastDirItem()->child(i);
        // A fatal assertion in a helper ends only this function; the streamed path names the file
        // that was not listed.
        ASSERT_NE(found, nullptr) << path;
        // Making the item current is the selection the tests then check through State() and the
        // controls.
        tree->setCurrentItem(found);
    }

    QString Text(int id) const { return dlg->ControlText(id); }
    QStringList TreeFiles() const {
        CShellTreeCtrl* tree = dlg->tree();
        // Rebuilding and expanding again picks up files written after the window opened, under
        // whatever file mode is current.
        tree->RebuildRoots();
        tree->expandItem(tree->LastDirItem());
        QStringList names;
        for (int i = 0; i < tree->LastDirItem()->childCount(); ++i)
            names << tree->LastDirItem()->child(i)->text(0);
        return names;
    }
};

TEST_F(SelectionPanelTest, ASongWithATagFillsTheLinesAndTheEditor) {
    OpenWindow();
    const fs::path song = TaggedSong("song.mp3", 17);
    SelectInTree(song);

    // The selection keeps the path, kind and folder, and the folder is also saved as the last one
    // worked in.
    EXPECT_EQ(State().selPath, song.string());
    EXPECT_EQ(State().fileKind, 1);
    EXPECT_EQ(State().selDir, song.parent_path().string());
    EXPECT_EQ(CLastDirSetting::Read().toStdString(), song.parent_path().string());
    EXPECT_EQ(dlg->controlAs<CPathLabel>(IDC_PATH)->GetWindowText().toStdString(), song.string());

    // xing.mp3: 32 kbps at 44,100 Hz, 2 seconds; the tag adds 128 bytes.
    EXPECT_EQ(Text(IDC_INFO_SIZE),
              QStringLiteral("Size : %1 bytes").arg(qint64(fs::file_size(song))));
    EXPECT_EQ(Text(IDC_INFO_LENGTH), QStringLiteral("Time : 0 min 2 seconds"));
    EXPECT_EQ(Text(IDC_INFO_BITRATE), QStringLiteral("Bitrate : 32000 BPS"));
    EXPECT_EQ(Text(IDC_INFO_SAMPLING), QStringLiteral("Sampling Rate : 44100 Hz"));
    EXPECT_EQ(State().selSeconds, 2);
    // Walks the ids from size to sampling as one range, so the four info lines must keep
    // consecutive ids. Each must be at least as wide as its text asks for.
    for (int id = IDC_INFO_SIZE; id <= IDC_INFO_SAMPLING; ++id)
        EXPECT_LE(dlg->control(id)->sizeHint().width(), dlg->control(id)->width())
            << "line " << id << " cuts its text";

    EXPECT_EQ(Text(IDC_TITLE), QStringLiteral("A Title"));
    EXPECT_EQ(Text(IDC_ARTIST), QStringLiteral("An Artist"));
    EXPECT_EQ(Text(IDC_ALBUM), QStringLiteral("An Album"));
    EXPECT_EQ(Text(IDC_YEAR), QStringLiteral("1999"));
    EXPECT_EQ(Text(IDC_COMMENT), QStringLiteral("A Comment"));
    // The genre byte 17 written by TaggedSong comes back as the Rock entry.
    EXPECT_EQ(dlg->controlAs<QComboBox>(IDC_GENRE)->currentText(), QStringLiteral("Rock"));

    const std::string file = ReadBytes(song);
    // The cached tag image equals the last 128 bytes of the file, the ID3v1 block just written.
    EXPECT_EQ(std::memcmp(State().tagImage.data(), file.data() + file.size() - 128, 128), 0);
    EXPECT_TRUE(dlg->control(IDC_TAG_SAVE)->isEnabled());
    EXPECT_TRUE(dlg->control(IDC_TAG_REMOVE)->isEnabled());
    EXPECT_EQ(dlg->selection().TagMode(), 2);
}

TEST_F(SelectionPanelTest, ASongWithoutATagEmptiesTheEditor) {
    OpenWindow();
    // Selecting a tagged song first fills the editor, so the plain song must actively clear it
    // rather than leave it as it was.
    SelectInTree(TaggedSong("tagged.mp3", 17));
    SelectInTree(Copy("mp3/xing.mp3", "plain.mp3"));
    EXPECT_EQ(State().fileKind, 1);
    for (int id : {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_YEAR, IDC_COMMENT})
        EXPECT_EQ(Text(id), QString()) << id;
    // -1 means no entry is chosen at all, which is stricter than an empty current text.
    EXPECT_EQ(dlg->controlAs<QComboBox>(IDC_GENRE)->currentIndex(), -1);
    EXPECT_EQ(dlg->controlAs<QComboBox>(IDC_GENRE)->currentText(), QString());
    // The cached image is back to a default TagImage.
    EXPECT_EQ(State().tagImage, TagImage{});
}

// One firmware selection: the file name, whether byte 31 of the header is zero, and the expected
// kind, Download state and editor state.
struct FirmwareCase {
    const char* name;
    const char* fileName;
    bool validHeader;
    int kind;
    bool downloadWanted;
    bool editorDisabled;
};

class FirmwareSelectionTest : public SelectionPanelTest,
                              public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareSelectionTest, OnlyAValidHeaderMakesAFirmwareFile) {
    const FirmwareCase& c = GetParam();
    OpenWindow();
    // 64 bytes of 0x11 with a fixed marker at offsets 1 to 6. Only byte 31 changes between cases,
    // and it is zero for a valid header.
    std::string bytes(64, '\x11');
    std::memcpy(bytes.data() + 1, "DADIRE", 6);
    bytes[31] = c.validHeader ? '\0' : '\x01';
    const fs::path path = dir / "files" / c.fileName;
    WriteBytes(path, bytes);
    SelectInTree(path);

    EXPECT_EQ(State().fileKind, c.kind);
    EXPECT_EQ(dlg->ControlWanted(IDC_DOWNLOAD), c.downloadWanted);
    for (int id : {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_YEAR, IDC_GENRE, IDC_COMMENT})
        EXPECT_EQ(dlg->control(id)->isEnabled(), !c.editorDisabled) << id;
    EXPECT_FALSE(dlg->control(IDC_TAG_SAVE)->isEnabled());
    if (c.editorDisabled) {
        // A disabled editor comes with the first 32 file bytes kept as the firmware header;
        // otherwise that header stays zeroed.
        EXPECT_EQ(std::memcmp(State().fwHeader.data(), bytes.data(), 32), 0);
    } else {
        EXPECT_EQ(State().fwHeader, (std::array<uint8_t, 32>{}));
    }
}

// The lambda names each instance after its case, so a failure reads as Valid or MixedCase rather
// than a number. ByteThirtyOneSet is no firmware file yet still disables the editor. Upper-case
// .BIN counts as firmware, while .Bin does not.
INSTANTIATE_TEST_SUITE_P(
    Names, FirmwareSelectionTest,
    ::testing::Values(FirmwareCase{"Valid", "fw.bin", true, 2, true, true},
                      FirmwareCase{"ByteThirtyOneSet", "fw.bin", false, 0, false, true},
                      FirmwareCase{"UpperCase", "fw.BIN", true, 2, true, true},
                      // Shown by the tree (any case), but not one of the two spellings.
                      FirmwareCase{"MixedCase", "fw.Bin", true, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionPanelTest, PicturesAreKnownByTheirExactExtension) {
    OpenWindow();
    // An upper-case .JPG is taken as a picture, the same kind .BMP gets below.
    SelectInTree(Copy("pictures/hopper.jpg", "photo.JPG"));
    EXPECT_EQ(State().fileKind, 4);
    EXPECT_TRUE(dlg->ControlWanted(IDC_DOWNLOAD));
    EXPECT_EQ(dlg->selection().TagMode(), 1);
    EXPECT_EQ(dlg->controlAs<QGroupBox>(IDC_TAG_GROUP)->title(), QStringLiteral("Photo Tag"));
    EXPECT_FALSE(dlg->control(IDC_LOGO)->isVisible());
    EXPECT_FALSE(dlg->control(IDC_YEAR)->isVisible());
    EXPECT_TRUE(dlg->control(IDC_PADDING)->isVisible());
    EXPECT_FALSE(dlg->control(IDC_TAG_SAVE)->isEnabled());
    EXPECT_EQ(Text(IDC_COUNTER), QStringLiteral("    0 "));
    // Square: fitted by its height.
    const QSize square = dlg->selection().Preview().GetSize();
    // EXPECT_DOUBLE_EQ allows only four units in the last place, so the zoom must come from
    // exactly this division.
    EXPECT_DOUBLE_EQ(State().previewZoom, 4000.0 / square.height());

    SelectInTree(Copy("pictures/rgb24.bmp", "photo.BMP"));
    EXPECT_EQ(State().fileKind, 4);
    // Landscape: fitted by its width.
    const QSize wide = dlg->selection().Preview().GetSize();
    // Guards the check below: a picture that is not wider would not reach the width-fitted case.
    ASSERT_GT(wide.width(), wide.height());
    EXPECT_DOUBLE_EQ(State().previewZoom, 5000.0 / wide.width());

    SelectInTree(Copy("pictures/hopper.jpg", "photo.Jpg"));
    // Only exact spellings of an extension count: .Jpg gives kind 0, unlike .JPG above.
    EXPECT_EQ(State().fileKind, 0);
    // Selecting never takes Download away; only the connection and the jobs do.
    EXPECT_TRUE(dlg->ControlWanted(IDC_DOWNLOAD));
}

TEST_F(SelectionPanelTest, ThePreviewIsDrawnInThePictureArea) {
    OpenWindow();
    // The frame is read before selecting, so the drawing is checked against the area the preview
    // must land in.
    const QRect frame = dlg->control(IDC_PICTURE_FRAME)->geometry();
    SelectInTree(Copy("pictures/rgb24.bmp", "photo.bmp"));
    // grab renders the dialog into an image without needing it on a real screen.
    const QImage shot = dlg->grab().toImage();
    const QColor background = dlg->palette().color(QPalette::Window);
    int differing = 0;
    // Samples every fourth pixel of the frame's middle half, away from its border, and counts
    // those that differ from the window background. More than 100 means a picture was drawn there.
    for (int y = frame.top() + frame.height() / 4; y < frame.bottom() - frame.height() / 4; y += 4)
        for (int x = frame.left() + frame.width() / 4; x < frame.right() - frame.width() / 4;
             x += 4)
            differing += shot.pixelColor(x, y) != background;
    EXPECT_GT(differing, 100);

    // Back to a song: the logo again, the picture gone.
    SelectInTree(TaggedSong("song.mp3", 17));
    // Switching to a song brings back the logo that a picture hides.
    EXPECT_TRUE(dlg->control(IDC_LOGO)->isVisible());
}

TEST_F(SelectionPanelTest, SavingTheTagTwiceLeavesOneTag) {
    OpenWindow();
    const fs::path song = Copy("mp3/xing.mp3", "song.mp3");
    // The size before any tag, so the check below can demand exactly one 128-byte tag after two
    // saves.
    const auto plainSize = fs::file_size(song);
    SelectInTree(song);
    // 35 characters go into the 30-byte ID3v1 title, so the saved tag must hold only the first 30.
    QTest::keyClicks(dlg->control(IDC_TITLE), QString(35, QLatin1Char('t')));
    QTest::keyClicks(dlg->control(IDC_ARTIST), QStringLiteral("Someone"));
    QTest::keyClicks(dlg->control(IDC_YEAR), QStringLiteral("2024"));
    dlg->controlAs<QComboBox>(IDC_GENRE)->setCurrentIndex(18); // "Rock", genre byte 17

    QTest::mouseClick(dlg->controlAs<QPushButton>(IDC_TAG_SAVE), Qt::LeftButton);
    // The second save must replace the tag the first one appended, not add another.
    QTest::mouseClick(dlg->controlAs<QPushButton>(IDC_TAG_SAVE), Qt::LeftButton);

    const std::string file = ReadBytes(song);
    ASSERT_EQ(file.size(), plainSize + 128);
    const std::string tag = file.substr(file.size() - 128);
    EXPECT_EQ(tag.substr(0, 3), "TAG");
    EXPECT_EQ(tag.substr(3, 30), std::string(30, 't'));
    // The artist field starts at offset 33. Its 7 letters are followed by a zero at offset 40.
    EXPECT_EQ(tag.substr(33, 7), std::string("Someone"));
    EXPECT_EQ(tag[40], '\0');
    // The year is 4 bytes at offset 93 and the genre is the last byte, following the ID3v1 layout.
    EXPECT_EQ(tag.substr(93, 4), "2024");
    EXPECT_EQ(uint8_t(tag[127]), 17);
    // There is no TAG marker 128 bytes earlier, so the first save's block was not left in front of
    // the second.
    EXPECT_NE(file.substr(file.size() - 256, 3), "TAG");
    EXPECT_EQ(std::memcmp(State().tagImage.data(), tag.data(), 128), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SelectionPanelTest, RemovingTheTagCutsItFromTheFile) {
    OpenWindow();
    const fs::path song = TaggedSong("song.mp3", 17);
    const auto taggedSize = fs::file_size(song);
    SelectInTree(song);
    QTest::mouseClick(dlg->controlAs<QPushButton>(IDC_TAG_REMOVE), Qt::LeftButton);
    // Removing shortens the file by exactly the 128-byte block and clears both the editor and the
    // cached tag.
    EXPECT_EQ(fs::file_size(song), taggedSize - 128);
    EXPECT_EQ(Text(IDC_TITLE), QString());
    EXPECT_EQ(dlg->controlAs<QComboBox>(IDC_GENRE)->currentIndex(), -1);
    EXPECT_EQ(State().tagImage, TagImage{});
}

TEST_F(SelectionPanelTest, RemovingOnAnythingButASongOnlyForgetsTheTagImage) {
    OpenWindow();
    const fs::path picture = Copy("pictures/hopper.jpg", "photo.jpg");
    const std::string before = ReadBytes(picture);
    SelectInTree(picture);
    // Fills the cached image with a non-zero pattern so that clearing it can be seen.
    State().tagImage.fill(0x55);
    dlg->selection().OnTagRemove();
    EXPECT_EQ(State().tagImage, TagImage{});
    // The picture file is byte for byte unchanged.
    EXPECT_EQ(ReadBytes(picture), before);
}

TEST_F(SelectionPanelTest, TheTwoPhotoModesRelabelTheTargetSelector) {
    OpenWindow();
    auto* target = dlg->controlAs<QComboBox>(IDC_TARGET);
    // Collects the selector's item texts, so each mode's whole list is compared at once.
    const auto items = [target] {
        QStringList list;
        for (int i = 0; i < target->count(); ++i)
            list << target->itemText(i);
        return list;
    };
    // Background mode offers eight plain indices and starts at the first. Album mode relabels the
    // same eight slots as FAV entries.
    dlg->selection().OnBackgroundMode();
    EXPECT_EQ(Text(IDC_TARGET_CAPTION), QStringLiteral("Index"));
    EXPECT_EQ(items(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(target->currentIndex(), 0);
    dlg->selection().OnAlbumMode();
    EXPECT_EQ(Text(IDC_TARGET_CAPTION), QStringLiteral("FAV"));
    EXPECT_EQ(items(), (QStringList{"FAV 1", "FAV 2", "FAV 3", "FAV 4", "FAV 5", "FAV 6", "FAV 7",
                                    "FAV 8"}));
    EXPECT_EQ(target->currentIndex(), 0);
}

TEST_F(SelectionPanelTest, EachModeShowsItsOwnFiles) {
    OpenWindow();
    // Each file holds one byte, so which of them the tree lists can depend only on their names.
    for (const char* name : {"a.mp3", "b.KVF", "c.txt", "d.jpg", "e.rom"})
        WriteBytes(dir / "files" / name, "x");
    ASSERT_TRUE(CLastDirSetting::Write(QString::fromStdString((dir / "files").string())));
    // The default mode lists the song, the picture and the .rom file, and hides .KVF and .txt.
    EXPECT_EQ(TreeFiles(), (QStringList{"a.mp3", "d.jpg", "e.rom"}));

    auto* mode = dlg->controlAs<QComboBox>(IDC_MODE);
    mode->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it to run the mode handler.
    emit mode->activated(1);
    EXPECT_EQ(dlg->tree()->FileMode(), CShellTreeCtrl::FileModeAv);
    EXPECT_EQ(TreeFiles(), QStringList{"b.KVF"});
    EXPECT_TRUE(dlg->control(IDC_AV_LIST)->isVisible());
    EXPECT_FALSE(dlg->control(IDC_LOGO)->isVisible());
    // AV mode disables Download and puts the AV list in place of the logo.
    EXPECT_FALSE(dlg->control(IDC_DOWNLOAD)->isEnabled());
    EXPECT_EQ(dlg->controlAs<QGroupBox>(IDC_TAG_GROUP)->title(), QStringLiteral("AV File"));

    mode->setCurrentIndex(0);
    emit mode->activated(0);
    // Back in mode 0 the first listing returns and the AV list is hidden again.
    EXPECT_EQ(TreeFiles(), (QStringList{"a.mp3", "d.jpg", "e.rom"}));
    EXPECT_FALSE(dlg->control(IDC_AV_LIST)->isVisible());
    EXPECT_TRUE(dlg->control(IDC_LOGO)->isVisible());
}

} // namespace
} // namespace revazavu::test
