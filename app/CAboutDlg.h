#pragma once
// The About box: the application icon, "USB Downloader Ver. 1.2" and OK.

#include <QDialog>
#include <QIcon>

namespace revazavu {

class CAboutDlg : public QDialog {
public:
    CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
};

} // namespace revazavu
