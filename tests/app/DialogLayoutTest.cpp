// The window's controls, regions, keyboard and closing, on the real window off-screen.

#include "WindowFixture.h"

#include "app/ControlTemplate.h"
#include "app/DialogUnits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <thread>

namespace revazavu::test {
namespace {

// The three tables are joined in order: upper region, lower region, then the test panel.
std::vector<ControlTemplate> AllControls() {
    std::vector<ControlTemplate> all;
    // Each table is a copy, so insert reads from a live vector, not a temporary.
    for (const auto table : {UpperRegionControls(), LowerRegionControls(), TestPanelControls()})
        all.insert(all.end(), table.begin(), table.end());
    return all;
}

// The width a control needs to show its whole text; 0 for controls without one.
int NeededWidth(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        // The text plus the button's frame on either side.
        QString text = button->text();
        // The & marks a mnemonic and is not drawn, so it is removed before measuring.
        return button->fontMetrics().horizontalAdvance(text.remove(QLatin1Char('&'))) + 6;
    }
    if (qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QCheckBox*>(widget))
        return widget->sizeHint().width();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->pixmap().isNull() ? label->sizeHint().width() : 0;
    return 0;
}

bool InLowerRegion(const ControlTemplate& entry) {
    // The lower region is every control whose template top is at 363 dialog units or below.
    return entry.y >= 363;
}

TEST(DialogUnitsTest, ConvertsEachEdgeWithTheBaseUnits) {
    // Base units 6 x 13: a horizontal unit is 1.5 pixels, a vertical one 1.625.
    const DialogUnits units(6, 13);
    // Each edge is converted and rounded on its own: left 7 × 1.5 = 10.5 → 11, right (7+160) × 1.5
    // = 250.5 → 251, so the width is 240; bottom (7+196) × 1.625 = 329.875 → 330, minus the top's
    // 11, is 319.
    EXPECT_EQ(units.toPixels(7, 7, 160, 196), QRect(11, 11, 240, 319));
    // Two controls that touch in dialog units touch in pixels.
    EXPECT_EQ(units.toPixels(7, 7, 1, 1).right() + 1, units.toPixels(8, 8, 1, 1).left());
    // 351 × 1.5 = 526.5 → 527 and 620 × 1.625 = 1007.5 → 1008.
    EXPECT_EQ(units.toPixels(QSize(351, 620)), QSize(527, 1008));
}

TEST(DialogUnitsTest, AverageWidthFollowsTheFont) {
    QFont small = QApplication::font();
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const DialogUnits a(small), b(large);
    // Doubling the pixel size must grow both base units and every converted length.
    EXPECT_GT(b.averageCharWidth(), a.averageCharWidth());
    EXPECT_GT(b.charHeight(), a.charHeight());
    EXPECT_GT(b.toPixelsX(351), a.toPixelsX(351));
}

TEST(ControlTablesTest, IdsAreUnique) {
    std::set<int> ids;
    // insert's second member is false when the id was already in the set.
    for (const ControlTemplate& entry : AllControls())
        EXPECT_TRUE(ids.insert(entry.id).second) << "id " << entry.id << " twice";
}

using WindowLayoutTest = WindowFixture;

TEST_F(WindowLayoutTest, EveryControlSitsAtItsTemplatePosition) {
    OpenWindow();
    const DialogUnits units(dlg->font());
    for (const ControlTemplate& entry : AllControls()) {
        QWidget* widget = dlg->control(entry.id);
        ASSERT_NE(widget, nullptr) << entry.id;
        const QRect expected = units.toPixels(entry.x, entry.y, entry.w, entry.h);
        EXPECT_EQ(widget->pos(), expected.topLeft()) << "control " << entry.id;
        // For combo boxes only the position is checked.
        if (entry.kind != ControlKind::ComboEdit && entry.kind != ControlKind::ComboList) {
            // The width may exceed the template's, while the height must match it exactly.
            EXPECT_GE(widget->width(), expected.width()) << "control " << entry.id;
            EXPECT_EQ(widget->height(), expected.height()) << "control " << entry.id;
        }
    }
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("REVAZAVU USB Downloader"));
    EXPECT_EQ(dlg->FullSize(), units.toPixels(QSize(351, 620)));
}

TEST_F(WindowLayoutTest, StartsCollapsedWithTheLowerRegionDisabled) {
    OpenWindow();
    EXPECT_EQ(dlg->size(), dlg->CollapsedSize());
    // Collapsed, the window ends at the divider's top, so nothing below it shows.
    EXPECT_EQ(dlg->height(), dlg->control(IDC_DIVIDER)->y());
    EXPECT_EQ(dlg->ControlText(IDC_EXPAND), QStringLiteral("Show"));
    for (const ControlTemplate& entry : AllControls()) {
        if (InLowerRegion(entry)) {
            EXPECT_FALSE(dlg->control(entry.id)->isEnabled()) << "control " << entry.id;
        }
    }
    EXPECT_TRUE(dlg->control(IDCANCEL)->isEnabled());
    EXPECT_TRUE(dlg->control(IDC_TREE)->isEnabled());
    // Disabled at start whatever the region.
    for (int id : {IDC_TAG_SAVE, IDC_TAG_REMOVE, IDC_DOWNLOAD})
        EXPECT_FALSE(dlg->control(id)->isEnabled()) << "control " << id;
    EXPECT_TRUE(dlg->controlAs<QRadioButton>(IDC_PHOTO_ALBUM)->isChecked());
    EXPECT_TRUE(dlg->controlAs<QRadioButton>(IDC_CROPPING)->isChecked());
    EXPECT_EQ(dlg->controlAs<QComboBox>(IDC_TARGET)->currentText(), QStringLiteral("FAV 1"));
    EXPECT_EQ(dlg->controlAs<QComboBox>(IDC_MODE)->currentText(),
              QStringLiteral("MP3/Photo/Firmware"));
    // Bound texts replace the template's; the test panel starts with its defaults.
    EXPECT_EQ(dlg->ControlText(IDC_STATUS), QString());
    EXPECT_EQ(dlg->ControlText(IDC_INFO_SIZE), QString());
    EXPECT_EQ(dlg->ControlText(IDC_PRINT_SIZE), QStringLiteral("5120"));
    EXPECT_EQ(dlg->ControlText(IDC_LOOP_REPEAT), QStringLiteral("-1"));
}

TEST_F(WindowLayoutTest, ExpandShowsTheLowerRegionAndHideCollapsesIt) {
    OpenWindow();
    dlg->OnExpand();
    EXPECT_EQ(dlg->size(), dlg->FullSize());
    EXPECT_EQ(dlg->ControlText(IDC_EXPAND), QStringLiteral("Hide"));
    // Showing the lower region enables its controls.
    for (int id : {IDC_EXPAND, IDC_MP3_DOWNLOAD, IDC_PROGRAM_DOWN, IDC_PRINT_START, IDC_LED_D1})
        EXPECT_TRUE(dlg->control(id)->isEnabled()) << "control " << id;
    // What the window's logic disabled stays disabled in the larger window.
    for (int id : {IDC_MP3_PLAY, IDC_REFRESH, IDC_PRINT_STOP, IDC_SCAN_STOP, IDC_LOOP_STOP})
        EXPECT_FALSE(dlg->control(id)->isEnabled()) << "control " << id;

    // A click on the same button collapses the window and disables the lower region again.
    QTest::mouseClick(dlg->controlAs<QPushButton>(IDC_EXPAND), Qt::LeftButton);
    EXPECT_EQ(dlg->size(), dlg->CollapsedSize());
    EXPECT_EQ(dlg->ControlText(IDC_EXPAND), QStringLiteral("Show"));
    EXPECT_FALSE(dlg->control(IDC_MP3_DOWNLOAD)->isEnabled());
}

// No two visible controls overlap, except a control inside a frame (a group box or the
// picture area), and every caption shows its whole text at the desktop's font.
TEST_F(WindowLayoutTest, VisibleControlsNeitherOverlapNorCutTheirTexts) {
    OpenWindow();
    dlg->OnExpand();
    // Mode 0 is MP3/Photo/Firmware and 1 is Video, and each shows a different set of controls.
    for (int mode : {0, 1}) {
        dlg->controlAs<QComboBox>(IDC_MODE)->setCurrentIndex(mode);
        dlg->OnModeChange();
        std::vector<QWidget*> shown;
        for (int id : dlg->controlIds())
            if (dlg->control(id)->isVisible() && !qobject_cast<QGroupBox*>(dlg->control(id)))
                shown.push_back(dlg->control(id));
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << "mode " << mode << ": " << shown[i]->objectName().toStdString()
                    << " overlaps " << shown[j]->objectName().toStdString();
        for (QWidget* widget : shown) {
            // Each control must lie wholly inside the expanded window.
            EXPECT_TRUE(dlg->rect().contains(widget->geometry()))
                << widget->objectName().toStdString() << " leaves the window";
            EXPECT_LE(NeededWidth(widget), widget->width())
                << widget->objectName().toStdString() << " cuts its text";
        }
    }
}

TEST_F(WindowLayoutTest, EnterDoesNothingAndEscapeCloses) {
    OpenWindow();
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    // Return in a field, Enter in the tree and Return on the window itself must neither close it
    // nor end it.
    QTest::keyClick(dlg->control(IDC_TITLE), Qt::Key_Return);
    QTest::keyClick(dlg->control(IDC_TREE), Qt::Key_Enter);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(finished.count(), 0);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_EQ(finished.count(), 1);
    // 0 is QDialog::Rejected, the result Escape gives.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
}

TEST_F(WindowLayoutTest, CloseBoxInVideoModeWaitsUntilThePanelIsIdle) {
    OpenWindow();
    dlg->controlAs<QComboBox>(IDC_MODE)->setCurrentIndex(1);
    dlg->OnModeChange();
    ASSERT_EQ(dlg->av().Mode(), 1);
    // While not connected (state 0), the close box is ignored in Video mode.
    ASSERT_EQ(dlg->av().State(), 0); // not connected
    dlg->close();
    EXPECT_TRUE(dlg->isVisible());
    // Once the state is 1, the close box ends the window.
    dlg->av().SetAvState(1);
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(WindowLayoutTest, ExitInVideoModeClosesAlways) {
    OpenWindow();
    dlg->controlAs<QComboBox>(IDC_MODE)->setCurrentIndex(1);
    dlg->OnModeChange();
    QTest::mouseClick(dlg->controlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
}

// A worker that runs until its flag is cleared, and takes a while to notice.
void StartSlowWorker(WorkerParams& slot) {
    // The flag is set before the thread starts, so the loop cannot see it cleared and end at once.
    slot.running = 1;
    slot.threadEnded = false;
    // The thread holds `slot` by reference, so the slot must outlive it; the window's slots do.
    slot.thread = std::jthread([&slot] {
        while (slot.running)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The 200 ms after the flag is cleared make the closing code wait for the thread instead
        // of finding it already ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        slot.threadEnded = true;
    });
}

TEST_F(WindowLayoutTest, ExitWaitsForARunningWorkerWhileTheWindowStaysResponsive) {
    OpenWindow();
    StartSlowWorker(dlg->tests().ScanSlot());
    // Both a test-panel worker and the download worker run, so Exit must wait for each of them.
    StartSlowWorker(State().downloadSlot);
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    QTest::mouseClick(dlg->controlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    // Still open, and still handling events, while the closing thread waits.
    EXPECT_TRUE(dlg->isVisible());
    bool handled = false;
    // The timer fires only if the event loop keeps running while Exit waits; it records that the
    // window was still shown then.
    QTimer::singleShot(0, dlg.get(), [&] { handled = dlg->isVisible(); });
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(handled);
    EXPECT_FALSE(dlg->isVisible());
    // finished comes only after both threads have set threadEnded.
    EXPECT_TRUE(dlg->tests().ScanSlot().threadEnded);
    EXPECT_TRUE(State().downloadSlot.threadEnded);
}

TEST_F(WindowLayoutTest, TagFieldsRefuseTypingPastTheirLimit) {
    OpenWindow();
    auto* title = dlg->controlAs<QLineEdit>(IDC_TITLE);
    // Of 35 typed characters the title keeps 30.
    QTest::keyClicks(title, QString(35, QLatin1Char('x')));
    EXPECT_EQ(title->text(), QString(30, QLatin1Char('x')));
    auto* year = dlg->controlAs<QLineEdit>(IDC_YEAR);
    // Letters are refused and typing stops at four digits: 1, 9, 9, 8 are kept and the final 7 is
    // refused.
    QTest::keyClicks(year, QStringLiteral("19a9x87"));
    EXPECT_EQ(year->text(), QStringLiteral("1998"));
}

TEST_F(WindowLayoutTest, ReadingBackATooLongFieldFailsWithTheFrameworkMessage) {
    OpenWindow();
    State().title = "Title";
    State().artist = std::string(31, 'a'); // too long: set by the program, not typed
    State().album = "Old album";
    // UpdateData(false) copies the members into the fields, which lets a 31-character artist past
    // the typing limit.
    dlg->UpdateData(false);
    dlg->SetControlText(IDC_ALBUM, QStringLiteral("New album"));
    // Reading back stops at the first field that breaks its limit and shows one message.
    EXPECT_FALSE(dlg->UpdateData(true));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter no more than 30 characters.")});
    // Fields bound after the offending one keep their members.
    EXPECT_EQ(State().album, "Old album");

    dlg->SetControlText(IDC_ARTIST, QStringLiteral("Artist"));
    // With the artist shortened, the read-back reaches the album and stores its new text.
    EXPECT_TRUE(dlg->UpdateData(true));
    EXPECT_EQ(State().album, "New album");
    dlg->SetControlText(IDC_YEAR, QStringLiteral("19999"));
    // "19999" has five characters, one more than the year allows.
    EXPECT_FALSE(dlg->UpdateData(true));
    EXPECT_EQ(messages.last(), QStringLiteral("Please enter no more than 4 characters."));
    // The status tick reads back too, and carries on after the box.
    Tick();
    // The three messages are the artist's, the year's from the explicit read-back, and the year's
    // again from the tick.
    EXPECT_EQ(messages.size(), 3);
}

TEST_F(WindowLayoutTest, ALaterStartRestoresTheMinimisedWindow) {
    OpenWindow();
    QSignalSpy brought(dlg.get(), &CDownloaderDlg::broughtToFront);
    dlg->showMinimized();
    ASSERT_TRUE(dlg->isMinimized());
    // BringToFront restores a minimised window and emits broughtToFront once.
    dlg->BringToFront();
    EXPECT_FALSE(dlg->isMinimized());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(brought.count(), 1);
}

// Opens the window's context menu and triggers the item with `text`; returns every item's text.
QStringList TriggerContextMenuItem(CDownloaderDlg& dlg, const QString& text,
                                   const std::function<void()>& whileModal = {}) {
    QStringList items;
    // The timer is queued before the menu opens and fires inside the menu's own event loop, where
    // the popup is active.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            items << action->text();
            if (action->text() == text)
                chosen = action;
        }
        if (whileModal)
            QTimer::singleShot(0, whileModal);
        if (chosen)
            chosen->trigger();
        // The menu is closed even if no item matched, so sendEvent returns.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
    // sendEvent returns only once the menu is closed, so `items` is filled by then.
    QApplication::sendEvent(&dlg, &event);
    return items;
}

TEST_F(WindowLayoutTest, TheContextMenuOpensTheAboutBox) {
    OpenWindow();
    QString caption, text;
    bool hasIcon = false;
    // The About box is closed from inside its own modal loop.
    const QStringList items = TriggerContextMenuItem(*dlg, QStringLiteral("&About ..."), [&] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        if (auto* label = about->findChild<QLabel*>(QStringLiteral("aboutText")))
            text = label->text();
        if (auto* icon = about->findChild<QLabel*>(QStringLiteral("aboutIcon")))
            hasIcon = !icon->pixmap().isNull();
        QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("aboutOk")),
                          Qt::LeftButton);
    });
    // Collapsed, the first item offers to show the tools.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Show tools"), QStringLiteral("History..."),
                                  QStringLiteral("&About ...")}));
    EXPECT_EQ(caption, QStringLiteral("About"));
    EXPECT_EQ(text, QStringLiteral("USB Downloader Ver. 1.2"));
    EXPECT_TRUE(hasIcon);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(WindowLayoutTest, TheHistoryOpensFromTheContextMenuBesideTheWindow) {
    OpenWindow();
    // The history dialog does not exist until it is first opened.
    EXPECT_EQ(dlg->historyDialog(), nullptr);
    TriggerContextMenuItem(*dlg, QStringLiteral("History..."));
    ASSERT_NE(dlg->historyDialog(), nullptr);
    EXPECT_TRUE(dlg->historyDialog()->isVisible());
    EXPECT_FALSE(dlg->historyDialog()->isModal()); // the window stays usable while it is open
    // No transfers have run, so the table is empty.
    EXPECT_EQ(dlg->historyDialog()->Table().rowCount(), 0);
}

TEST_F(WindowLayoutTest, TheToolsAreReachedFromTheContextMenuAndWithCtrlE) {
    OpenWindow();
    const QSize collapsed = dlg->size();
    // The way in a person finds while the lower region (and its own Show button) is hidden.
    TriggerContextMenuItem(*dlg, QStringLiteral("Show tools"));
    ASSERT_TRUE(dlg->IsExpanded());
    EXPECT_GT(dlg->height(), collapsed.height());
    for (int id : {IDC_PROGRAM_DOWN, IDC_DATABASE_DOWN, IDC_MPEG_DOWNLOAD, IDC_DVD_DOWN,
                   IDC_DEMO_DOWN, IDC_BACKGROUND, IDC_PHOTO_ALBUM, IDC_PRINT_START}) {
        EXPECT_TRUE(dlg->control(id)->isVisible()) << id;
        EXPECT_TRUE(dlg->control(id)->isEnabled()) << id;
    }
    // Once the window is expanded, the first item becomes "Hide tools", and choosing it collapses
    // the window back to its old size.
    EXPECT_EQ(TriggerContextMenuItem(*dlg, QStringLiteral("Hide tools")).first(),
              QStringLiteral("Hide tools"));
    EXPECT_FALSE(dlg->IsExpanded());
    EXPECT_EQ(dlg->size(), collapsed);

    // Ctrl+E toggles the same state: one press expands, the next collapses.
    QTest::keyClick(dlg.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(dlg->IsExpanded());
    QTest::keyClick(dlg.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(dlg->IsExpanded());
}

} // namespace
} // namespace revazavu::test
