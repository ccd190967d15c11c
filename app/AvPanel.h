#pragma once
// The right-hand panel's Video mode: the list of the settop's AV recordings with its Refresh,
// Download, Upload and Cancel buttons, and which controls each AV state allows. Its transfers
// come with the AV manager; until then it lists nothing.

#include "app/ControlRegistry.h"

#include <QString>

#include <array>
#include <cstdint>

namespace revazavu {

class CShellTreeCtrl;
class SelectionPanel;

class AvPanel {
public:
    static constexpr int MEDIA_MODE = 0;
    static constexpr int VIDEO_MODE = 1;
    enum : int { AV_ABSENT = 0, AV_IDLE = 1, AV_LIST = 2, AV_UPLOAD = 3, AV_DOWNLOAD = 4 };

    AvPanel(ControlRegistry& controls, CShellTreeCtrl& tree, const SelectionPanel& selection);

    // The columns of the list and the mode selector's two entries.
    void Initialise();

    void SetAvMode(int mode);
    void SetAvState(int state);
    int Mode() const { return m_mode; }
    int State() const { return m_state; }
    bool VideoMode() const { return m_mode == VIDEO_MODE; }
    void LayoutAvPanel();
    void ReadAvDiskInfo();
    void ReloadAvList();
    void OnAvTreeSelect(const QString& path);
    int AvFileCount() const;
    // Capacity and free space of the AV disk in MB (words 0 and 1).
    const std::array<uint32_t, 4>& DiskInfo() const { return m_diskInfo; }
    std::array<uint32_t, 4>& DiskInfo() { return m_diskInfo; }

private:
    ControlRegistry& m_controls;
    CShellTreeCtrl& m_tree;
    const SelectionPanel& m_selection;
    int m_mode = MEDIA_MODE;
    int m_state = AV_ABSENT;
    int m_uploadDone = 0, m_uploadTotal = 0;
    int m_downloadDone = 0, m_downloadTotal = 0;
    std::array<uint32_t, 4> m_diskInfo{};
};

} // namespace revazavu
