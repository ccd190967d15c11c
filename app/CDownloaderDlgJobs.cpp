// The job buttons and the Download button: filled by the download jobs.

#include "app/CDownloaderDlg.h"

namespace revazavu {

void CDownloaderDlg::OnMp3Download() {}

void CDownloaderDlg::OnProgramDown() {}

void CDownloaderDlg::OnDatabaseDown() {}

void CDownloaderDlg::OnBackgroundDown() {}

void CDownloaderDlg::OnMpegDownload() {}

void CDownloaderDlg::OnPhotoDown() {}

void CDownloaderDlg::OnDemoDown() {}

void CDownloaderDlg::OnDvdDown() {}

void CDownloaderDlg::OnDownload() {}

int CDownloaderDlg::DispatchNextFile() {
    return 0;
}

} // namespace revazavu
