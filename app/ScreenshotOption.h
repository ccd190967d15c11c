#pragma once
// For the documentation's pictures: with REVAZAVU_SCREENSHOT=<file.png> in the environment the
// window saves a picture of itself once the settop is confirmed (or after 10 s) and closes.
// REVAZAVU_SCREENSHOT_EXPANDED=1 expands it first.
//
// REVAZAVU_SCREENSHOT_SEND=<file>:<file>... (files of one folder) selects those files in the
// tree and presses Download once the settop is confirmed, closing every box as it comes; the
// picture is then taken once the bar shows speed and time left, or, with
// REVAZAVU_SCREENSHOT_HISTORY=1, of the opened history once the batch is over.
// Without REVAZAVU_SCREENSHOT nothing happens.

namespace revazavu {

class CDownloaderDlg;

void ArmScreenshot(CDownloaderDlg& dlg);

} // namespace revazavu
