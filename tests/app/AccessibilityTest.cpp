// What a screen reader learns of the real window through Qt's accessibility interface: the
// bars, the status line and the path line with their texts and values, and a name for every
// control a user can see.

#include "WindowFixture.h"

#include "jobs/LinkMonitor.h"
#include "widgets/CPathLabel.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAccessible>
#include <QComboBox>

namespace revazavu::test {
namespace {

using AccessibilityTest = WindowFixture;

QAccessibleInterface* Accessible(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_TRUE(iface) << widget->objectName().toStdString();
    return iface;
}

QString Text(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* iface = Accessible(widget);
    return iface ? iface->text(kind) : QString();
}

// The captions a screen reader announces with a control.
QStringList Labels(QWidget* widget) {
    QStringList labels;
    for (const auto& [other, relation] : Accessible(widget)->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    return labels;
}

TEST_F(AccessibilityTest, BarsAreProgressBarsWithTheirCaptionValueAndText) {
    StartSettop([](SimulatorConfig& c) {
        c.capacityMb = 40000;
        c.freeMb = 10000;
    });
    OpenWindow();
    ConfirmConnection();

    struct Expected {
        int id;
        const char* name;
        int value;
        const char* text;
    };
    dlg->setProgress(42);
    dlg->setProgressText("Mp3 Downloading");
    for (const Expected& e :
         {Expected{IDC_DOWNLOAD_PROGRESS, "Download", 42, "Mp3 Downloading"},
          Expected{IDC_FREE_SPACE, "Free space", 75, "10000 MB / 25 % Remain"}}) {
        SCOPED_TRACE(e.name);
        QAccessibleInterface* bar = Accessible(dlg->control(e.id));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
        EXPECT_EQ(bar->text(QAccessible::Name), e.name);
        EXPECT_EQ(bar->text(QAccessible::Value), e.text);
        EXPECT_EQ(bar->text(QAccessible::Description), e.text);
        QAccessibleValueInterface* value = bar->valueInterface();
        ASSERT_TRUE(value);
        EXPECT_EQ(value->currentValue().toInt(), e.value);
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), 100);
        EXPECT_EQ(Labels(dlg->control(e.id)), QStringList{e.name});
    }
    // A bar blanked with " " has nothing to read; with no text of its own it reads its share.
    CTextProgressCtrl* download = dlg->progressBar(IDC_DOWNLOAD_PROGRESS);
    download->SetWindowText(" ");
    EXPECT_EQ(Text(download, QAccessible::Value), "");
    download->SetWindowText(QString());
    EXPECT_EQ(Text(download, QAccessible::Value), "42%");
}

TEST_F(AccessibilityTest, StatusAndPathLinesTellWhatTheyShow) {
    OpenWindow();
    ASSERT_TRUE(WaitForLink(ST_NOT_CONNECTED));
    Tick();
    QWidget* status = dlg->control(IDC_STATUS);
    EXPECT_EQ(Text(status, QAccessible::Name), "Status");
    EXPECT_EQ(Text(status, QAccessible::Description), "STB Not Connected");
    EXPECT_EQ(Labels(status), QStringList{"Status"});
    dlg->setStatusText("Download Failed");
    EXPECT_EQ(Text(status, QAccessible::Description), "Download Failed");

    // The line draws a long path shortened; a screen reader gets all of it.
    const QString path = "/home/someone/Music/" + QString(80, 'x') + "/song.mp3";
    dlg->SetControlText(IDC_PATH, path);
    auto* line = dlg->controlAs<CPathLabel>(IDC_PATH);
    ASSERT_NE(line->DisplayedLines().join(""), path);
    EXPECT_EQ(Text(line, QAccessible::Name), "Path");
    EXPECT_EQ(Text(line, QAccessible::Value), path);
    EXPECT_EQ(Text(line, QAccessible::Description), path);
    EXPECT_EQ(Accessible(line)->role(), QAccessible::StaticText);
}

TEST_F(AccessibilityTest, EveryControlInSightHasAName) {
    OpenWindow();
    dlg->OnExpand(); // the lower region and the test panel too
    auto* mode = dlg->controlAs<QComboBox>(IDC_MODE);
    for (const char* modeName : {"MP3/Photo/Firmware", "Video"}) {
        SCOPED_TRACE(modeName);
        mode->setCurrentIndex(mode->findText(modeName));
        dlg->OnModeChange();
        int seen = 0;
        for (int id : dlg->controlIds()) {
            QWidget* widget = dlg->control(id);
            if (!widget->isVisibleTo(dlg.get()))
                continue;
            ++seen;
            EXPECT_FALSE(Text(widget, QAccessible::Name).trimmed().isEmpty())
                << "control " << id << " (" << widget->metaObject()->className() << ")";
        }
        EXPECT_GT(seen, 50);
    }
    // A field is named by its caption, which the Video mode changes.
    EXPECT_EQ(Text(dlg->control(IDC_ARTIST), QAccessible::Name), "Time");
    mode->setCurrentIndex(mode->findText("MP3/Photo/Firmware"));
    dlg->OnModeChange();
    EXPECT_EQ(Text(dlg->control(IDC_ARTIST), QAccessible::Name), "Artist");
    // An empty genre is still the genre.
    EXPECT_EQ(Text(dlg->control(IDC_GENRE), QAccessible::Name), "Genre");
}

} // namespace
} // namespace revazavu::test
