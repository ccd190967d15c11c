/*
 * Gives screen readers a name for each main-window control in two passes over fixed tables. First
 * each caption label becomes the buddy of the control it describes. Then every control in kNames
 * gets a fixed accessible name, and a non-empty label among them also gets its current text as
 * description. Both passes look controls up by id in the registry and skip an id it does not hold.
 */
#include "app/AccessibleNames.h"

#include "app/ControlIds.h"
#include "app/ControlRegistry.h"

#include <QLabel>

#include <array>

namespace revazavu {
namespace {

// Captions on the test panel are numbered from this id, e.g. S + 1 captions IDC_PRINT_SIZE; the
// offsets skipped in the table have no pair here.
constexpr int S = IDC_TEST_PANEL_STATIC;

// Caption, then the control it names.
constexpr std::array<std::pair<int, int>, 25> kCaptions = {{
    {IDC_TARGET_CAPTION, IDC_TARGET},
    {IDC_STATUS_CAPTION, IDC_STATUS},
    {IDC_DOWNLOAD_CAPTION, IDC_DOWNLOAD_PROGRESS},
    {IDC_FREE_SPACE_CAPTION, IDC_FREE_SPACE},
    {IDC_TITLE_CAPTION, IDC_TITLE},
    {IDC_ARTIST_CAPTION, IDC_ARTIST},
    {IDC_ALBUM_CAPTION, IDC_ALBUM},
    {IDC_YEAR_CAPTION, IDC_YEAR},
    {IDC_GENRE_CAPTION, IDC_GENRE},
    {IDC_COMMENT_CAPTION, IDC_COMMENT},
    {S + 1, IDC_PRINT_SIZE},
    {S + 2, IDC_PRINT_FIGURE + 0},
    {S + 3, IDC_PRINT_FIGURE + 1},
    {S + 4, IDC_PRINT_FIGURE + 2},
    {S + 5, IDC_PRINT_FIGURE + 3},
    {S + 7, IDC_SCAN_SIZE},
    {S + 8, IDC_SCAN_FIGURE + 0},
    {S + 9, IDC_SCAN_FIGURE + 1},
    {S + 10, IDC_SCAN_FIGURE + 2},
    {S + 11, IDC_SCAN_FIGURE + 3},
    {S + 13, IDC_LOOP_SIZE},
    {S + 14, IDC_LOOP_REPEAT},
    {S + 15, IDC_LOOP_PASSED},
    {S + 16, IDC_LOOP_FAILED},
    {S + 17, IDC_LOOP_COMPARED},
}};

// Controls without a caption of their own, and texts that show a figure or a state (their
// caption alone would not say which of several "Size" or "Bytes" they are).
constexpr std::array<std::pair<int, const char*>, 29> kNames = {{
    {IDC_TREE, "Folders"},
    {IDC_PATH, "Path"},
    {IDC_COUNTER, "Items in the target"},
    {IDC_STATUS, "Status"},
    {IDC_PICTURE_FRAME, "Picture"},
    {IDC_LOGO, "Logo"},
    {IDC_AV_LIST, "AV files"},
    {IDC_INFO_SIZE, "Size"},
    {IDC_INFO_LENGTH, "Length"},
    {IDC_INFO_BITRATE, "Bit Rate"},
    {IDC_INFO_SAMPLING, "Sampling Rate"},
    {IDC_MODE, "Mode"},
    {IDC_DIVIDER, "Lower region"},
    {IDC_PRINT_SIZE, "Print size"},
    {IDC_PRINT_FIGURE + 0, "Print bytes"},
    {IDC_PRINT_FIGURE + 1, "Print buffers"},
    {IDC_PRINT_FIGURE + 2, "Print time"},
    {IDC_PRINT_FIGURE + 3, "Print KB/s"},
    {IDC_SCAN_SIZE, "Scan size"},
    {IDC_SCAN_FIGURE + 0, "Scan bytes"},
    {IDC_SCAN_FIGURE + 1, "Scan buffers"},
    {IDC_SCAN_FIGURE + 2, "Scan time"},
    {IDC_SCAN_FIGURE + 3, "Scan KB/s"},
    {IDC_LOOP_SIZE, "Loopback size"},
    {IDC_LOOP_REPEAT, "Loopback repeat times"},
    {IDC_LOOP_PASSED, "Loopback passed"},
    {IDC_LOOP_FAILED, "Loopback failed"},
    {IDC_LOOP_COMPARED, "Loopback bytes compared"},
    {IDC_KEY_PRESSED, "Key Pressed"},
}};

} // namespace

void NameControls(ControlRegistry& controls) {
    for (const auto& [caption, control] : kCaptions) {
        // controlAs yields null when the id is absent or is not a QLabel, so such a caption is
        // passed over without error.
        auto* label = controls.controlAs<QLabel>(caption);
        QWidget* named = controls.control(control);
        // As buddy, the label's text names the control, so changing the caption later also renames
        // the field.
        if (label && named)
            label->setBuddy(named);
    }
    // Runs after the buddy pass; IDC_STATUS is in both tables, so it has a buddy caption and also
    // this fixed name.
    for (const auto& [id, name] : kNames) {
        if (QWidget* widget = controls.control(id)) {
            // The table strings are plain ASCII, which fromLatin1 reads unchanged.
            widget->setAccessibleName(QString::fromLatin1(name));
            // What a named text shows now; SetControlText keeps it current.
            if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
                label->setAccessibleDescription(label->text());
        }
    }
}

} // namespace revazavu
