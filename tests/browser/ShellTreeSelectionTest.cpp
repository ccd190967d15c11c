// Selecting several items with the mouse and keyboard, and walking the selection in the
// order the download batch takes it.

#include "BrowserFixture.h"
#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"

#include <QSignalSpy>
#include <QTest>

using revazavu::CLastDirSetting;
using revazavu::CShellTreeCtrl;

namespace {

// Six files f1.mp3 to f6.mp3 and the last-folder setting are written before the tree is built, so
// the new tree opens on that folder. The window has to be exposed before any click, because the
// clicks land on real pixels.
class TreeSelection : public BrowserFixture {
protected:
    void SetUp() override {
        for (int i = 1; i <= 6; ++i)
            Touch(QString("f%1.mp3").arg(i));
        ASSERT_TRUE(CLastDirSetting::Write(Data()));
        tree = std::make_unique<CShellTreeCtrl>();
        tree->resize(400, 600);
        tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        tree->expandItem(tree->LastDirItem());
        // Every helper below that takes a number relies on this: File(n) takes child n-1 to be
        // f<n>.mp3, so there must be six children, in name order.
        ASSERT_EQ(tree->LastDirItem()->childCount(), 6);
    }

    // The numbers start at 1, as in the file names: File(1) is child(0) and File(6) is child(5).
    QTreeWidgetItem* File(int n) const { return tree->LastDirItem()->child(n - 1); }
    QString FilePath(int n) const { return Data(QString("f%1.mp3").arg(n)); }
    QStringList FilePaths(std::initializer_list<int> numbers) const {
        QStringList paths;
        for (int n : numbers)
            paths << FilePath(n);
        return paths;
    }

    // The tree scrolls to the item first, since visualItemRect gives no usable point for an item
    // that is off screen. The click goes to the viewport, at the middle of the item's row.
    void Click(QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers,
                          tree->visualItemRect(item).center());
    }

    std::unique_ptr<CShellTreeCtrl> tree;
};

TEST_F(TreeSelection, CtrlClicksAddUpAndAPlainClickKeepsOnlyItsItem) {
    Click(File(5), Qt::ControlModifier);
    Click(File(2), Qt::ControlModifier);
    Click(File(4), Qt::ControlModifier);
    // The walk goes down the screen, whatever the order of the clicks.
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({2, 4, 5}));
    // The focus follows the last click, not the lowest selected row: File(4) is focused although
    // File(5) is selected below it.
    EXPECT_EQ(tree->currentItem(), File(4));

    // A click with no modifier throws away all three Ctrl picks and keeps only the item it hits.
    Click(File(3));
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({3}));
    EXPECT_EQ(tree->currentItem(), File(3));
}

TEST_F(TreeSelection, ShiftClickSelectsTheRangeAndClearsTheRest) {
    Click(File(1));
    Click(File(2), Qt::ShiftModifier);
    ASSERT_EQ(tree->SelectedPaths(), FilePaths({1, 2}));
    // This plain click moves the anchor to File(3), so the Shift-click that follows spans 3 to 5
    // and drops 1 and 2.
    Click(File(3));
    Click(File(5), Qt::ShiftModifier);
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({3, 4, 5}));
    EXPECT_EQ(tree->currentItem(), File(5));

    // Shift-clicking back above the anchor turns the range round.
    Click(File(2), Qt::ShiftModifier);
    // The anchor is still File(3), so a Shift-click on File(2) selects 2 to 3 and drops 4 and 5.
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({2, 3}));
}

TEST_F(TreeSelection, ShiftClickAfterCtrlClicksKeepsOnlyTheRange) {
    Click(File(1), Qt::ControlModifier);
    Click(File(6), Qt::ControlModifier);
    Click(File(3), Qt::ControlModifier);
    // The last Ctrl-clicked item is where the range starts; the earlier picks go.
    Click(File(5), Qt::ShiftModifier);
    // File(3) was Ctrl-clicked last, so the range runs 3 to 5; the earlier picks 1 and 6 lie
    // outside it and are dropped.
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({3, 4, 5}));
    EXPECT_EQ(tree->currentItem(), File(5));
}

TEST_F(TreeSelection, CtrlClickOnTheFocusedItemUnselectsIt) {
    Click(File(2));
    Click(File(2), Qt::ControlModifier);
    // GetFirstSelectedItem returning null is how the test sees that nothing at all is selected.
    EXPECT_EQ(tree->GetFirstSelectedItem(), nullptr);
    EXPECT_EQ(tree->currentItem(), File(2)) << "the focus stays on it";
}

TEST_F(TreeSelection, ShiftArrowsExtendAndPlainArrowsStartAgain) {
    Click(File(2));
    QTest::keyClick(tree.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(tree.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({2, 3, 4}));
    QTest::keyClick(tree.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({2, 3}));
    // After Shift+Up the focus is on File(3). Two plain Down presses take it to 4 and then to 5,
    // and each plain move keeps only the focused item selected.
    QTest::keyClick(tree.get(), Qt::Key_Down);
    QTest::keyClick(tree.get(), Qt::Key_Down);
    EXPECT_EQ(tree->SelectedPaths(), FilePaths({5}));
}

TEST_F(TreeSelection, WalkCrossesLevelsInScreenOrder) {
    Click(File(6), Qt::ControlModifier);
    // The folder item and the top item are Ctrl-clicked after the file, so the walk's order below
    // can only come from their places on screen.
    Click(tree->LastDirItem(), Qt::ControlModifier);
    Click(tree->MyComputerItem(), Qt::ControlModifier);
    QTreeWidgetItem* first = tree->GetFirstSelectedItem();
    EXPECT_EQ(first, tree->MyComputerItem());
    QTreeWidgetItem* second = tree->GetNextSelectedItem(first);
    EXPECT_EQ(second, tree->LastDirItem());
    EXPECT_EQ(tree->GetNextSelectedItem(second), File(6));
    EXPECT_EQ(tree->GetNextSelectedItem(File(6)), nullptr);
    // The top item gives an empty path, the folder gives its path with a trailing "/", and the
    // file gives its full path.
    EXPECT_EQ(tree->SelectedPaths(), (QStringList{QString(), Data() + "/", FilePath(6)}));
}

TEST_F(TreeSelection, CollapsingAFolderDropsItsSelectedItems) {
    Click(File(2), Qt::ControlModifier);
    Click(File(3), Qt::ControlModifier);
    // The spy is made after the clicks, so it counts only the signal that the collapse sends.
    QSignalSpy changed(tree.get(), &CShellTreeCtrl::currentPathChanged);
    tree->collapseItem(tree->LastDirItem());
    EXPECT_EQ(tree->SelectedPaths(), QStringList());
    // The focus falls back on the folder, unselected, and the window hears of it.
    EXPECT_EQ(tree->currentItem(), tree->LastDirItem());
    EXPECT_FALSE(tree->LastDirItem()->isSelected());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), Data() + "/");
    tree->expandItem(tree->LastDirItem());
    // The folder is read afresh on expanding, so File(2) and File(3) come back unselected.
    EXPECT_EQ(tree->SelectedPaths(), QStringList()) << "read afresh, nothing selected";
}

TEST_F(TreeSelection, ReportsTheFocusedPath) {
    QSignalSpy changed(tree.get(), &CShellTreeCtrl::currentPathChanged);
    QSignalSpy activated(tree.get(), &CShellTreeCtrl::currentPathActivated);
    Click(File(3));
    // One plain click on a file sends exactly one change signal, and that signal carries the
    // file's path.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), FilePath(3));
    EXPECT_EQ(tree->CurrentPath(), FilePath(3));

    // A real double click: a click, then the double-click event at the same place.
    Click(File(4));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                       tree->visualItemRect(File(4)).center());
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.last().at(0).toString(), FilePath(4));
    // The change signal's last path is File(4), from the single click before the double click.
    EXPECT_EQ(changed.last().at(0).toString(), FilePath(4));
}

} // namespace
