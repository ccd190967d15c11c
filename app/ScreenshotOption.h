#pragma once
// For the documentation's pictures: with REVAZAVU_SCREENSHOT=<file.png> in the environment the
// window saves a picture of itself once the settop is confirmed (or after 10 s) and closes.
// REVAZAVU_SCREENSHOT_EXPANDED=1 expands it first. Without the variable nothing happens.

namespace revazavu {

class CDownloaderDlg;

void ArmScreenshot(CDownloaderDlg& dlg);

} // namespace revazavu
