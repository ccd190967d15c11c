#pragma once
// The window on a connected settop with files to send: selecting them in the folder tree as a
// person would, pressing the buttons, and waiting for the boxes.

#include "WindowFixture.h"

#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"

#include <QAbstractButton>

#include <filesystem>
#include <string>
#include <vector>

namespace revazavu::test {

namespace fs = std::filesystem;
constexpr char kModel[] = "REVAZAVU-SIM";

class DownloadFixture : public WindowFixture {
public:
    void SetUp() override {
        WindowFixture::SetUp();
        fs::create_directories(dir / "files");
        fs::create_directories(dir / "work");
    }

    fs::path Copy(const std::string& testData, const std::string& name) {
        const fs::path target = dir / "files" / name;
        fs::copy_file(TestData(testData), target, fs::copy_options::overwrite_existing);
        return target;
    }
    fs::path Write(const std::string& name, const std::string& bytes) {
        WriteBytes(dir / "files" / name, bytes);
        return dir / "files" / name;
    }

    // The window on a connected settop, its timer running as in use.
    void OpenConnected(const std::function<void(SimulatorConfig&)>& configure = {}) {
        StartSettop(configure);
        OpenWindow(true);
        ASSERT_TRUE(WaitUntil([&] { return dlg->ControlWanted(IDC_DOWNLOAD); }));
    }

    // Selects these files of the files folder in the tree, as Ctrl-clicks would.
    void Select(const std::vector<fs::path>& files) {
        ASSERT_TRUE(CLastDirSetting::Write(QString::fromStdString((dir / "files").string())));
        CShellTreeCtrl* tree = dlg->tree();
        tree->RebuildRoots();
        tree->expandItem(tree->LastDirItem());
        tree->clearSelection();
        for (const fs::path& file : files) {
            bool found = false;
            for (int i = 0; i < tree->LastDirItem()->childCount(); ++i) {
                QTreeWidgetItem* item = tree->LastDirItem()->child(i);
                if (item->text(0).toStdString() == file.filename()) {
                    item->setSelected(true);
                    tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
                    found = true;
                }
            }
            ASSERT_TRUE(found) << file;
        }
    }

    // A new window and settop on an empty disk, for the next case of a table.
    void Restart() {
        TearDown();
        fs::remove_all(SettopDisk());
        messages.clear();
        SetUp();
    }

    void Press(int id) { static_cast<QAbstractButton*>(dlg->control(id))->click(); }
    bool WaitForMessage(const QString& text, int ms = 20000) {
        return WaitUntil([&] { return messages.contains(text); }, ms);
    }
    QString Status() const { return dlg->ControlText(IDC_STATUS); }

    ScopedEnv temp{"TEMP", (dir / "work").string()};
    ScopedEnv converter{"REVAZAVU_BMP2MPG", REVAZAVU_BMP2MPG_PATH};
};

} // namespace revazavu::test
