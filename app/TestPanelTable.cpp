// The endpoint test panel in the lower region: print, scan and loopback tests on the bulk
// pipes, the LED check boxes and the key display. Positions in dialog units; the panel fills
// the space left of the job buttons, above the row of "DVD Down" and "Photo Down" and below it.

#include "app/ControlIds.h"
#include "app/ControlTemplate.h"

#include <array>

namespace revazavu {
namespace {

using K = ControlKind;
// Group boxes and plain labels get ids S + 0 through S + 19, so none of them collides with a bound
// control's id.
constexpr int S = IDC_TEST_PANEL_STATIC;
// Every figure label is sunken and vertically centred, which sets them apart from the captions
// next to them.
constexpr unsigned kFigure = FlagSunken | FlagVCenter;

// The print, scan and loopback groups have 13 entries each, then 5 for the LEDs and 2 for the key
// display: 46 in all. Reading the four numbers as x, y, width and height, the print group spans x
// 7 to 136, the scan group 140 to 269, and the loopback group 7 to 269 beneath both. Each test's
// four figure labels, Bytes, Buffers, Time and KB/s, need consecutive ids in that order. That is
// the order in which the report code writes bytes, buffers, elapsed time and rate.
static constexpr std::array<ControlTemplate, 46> kTestPanel = {{
    {S + 0, K::GroupBox, "Print Test (Endpoint 2)", 7, 376, 129, 58, FlagNone},
    {S + 1, K::Static, "Size", 13, 391, 20, 8, FlagNone},
    {IDC_PRINT_SIZE, K::Edit, "", 35, 389, 34, 12, FlagNone},
    {IDC_PRINT_START, K::Button, "Start", 74, 388, 28, 14, FlagNone},
    {IDC_PRINT_STOP, K::Button, "Stop", 105, 388, 27, 14, FlagNone},
    {S + 2, K::Static, "Bytes", 13, 406, 26, 8, FlagNone},
    {IDC_PRINT_FIGURE + 0, K::Static, "", 41, 405, 28, 11, kFigure},
    {S + 3, K::Static, "Buffers", 74, 406, 28, 8, FlagNone},
    {IDC_PRINT_FIGURE + 1, K::Static, "", 104, 405, 28, 11, kFigure},
    {S + 4, K::Static, "Time", 13, 420, 26, 8, FlagNone},
    {IDC_PRINT_FIGURE + 2, K::Static, "", 41, 419, 28, 11, kFigure},
    {S + 5, K::Static, "KB/s", 74, 420, 28, 8, FlagNone},
    {IDC_PRINT_FIGURE + 3, K::Static, "", 104, 419, 28, 11, kFigure},

    {S + 6, K::GroupBox, "Scan Test (Endpoint 2)", 140, 376, 129, 58, FlagNone},
    {S + 7, K::Static, "Size", 146, 391, 20, 8, FlagNone},
    {IDC_SCAN_SIZE, K::Edit, "", 168, 389, 34, 12, FlagNone},
    {IDC_SCAN_START, K::Button, "Start", 207, 388, 28, 14, FlagNone},
    {IDC_SCAN_STOP, K::Button, "Stop", 238, 388, 27, 14, FlagNone},
    {S + 8, K::Static, "Bytes", 146, 406, 26, 8, FlagNone},
    {IDC_SCAN_FIGURE + 0, K::Static, "", 174, 405, 28, 11, kFigure},
    {S + 9, K::Static, "Buffers", 207, 406, 28, 8, FlagNone},
    {IDC_SCAN_FIGURE + 1, K::Static, "", 237, 405, 28, 11, kFigure},
    {S + 10, K::Static, "Time", 146, 420, 26, 8, FlagNone},
    {IDC_SCAN_FIGURE + 2, K::Static, "", 174, 419, 28, 11, kFigure},
    {S + 11, K::Static, "KB/s", 207, 420, 28, 8, FlagNone},
    {IDC_SCAN_FIGURE + 3, K::Static, "", 237, 419, 28, 11, kFigure},

    {S + 12, K::GroupBox, "Loopback (Endpoint 2)", 7, 438, 262, 44, FlagNone},
    {IDC_LOOP_START, K::Button, "Start", 13, 449, 34, 14, FlagNone},
    {IDC_LOOP_STOP, K::Button, "Stop", 50, 449, 34, 14, FlagNone},
    {S + 13, K::Static, "Size", 90, 452, 18, 8, FlagNone},
    {IDC_LOOP_SIZE, K::Edit, "", 110, 450, 34, 12, FlagNone},
    {S + 14, K::Static, "Repeat Times:", 150, 452, 52, 8, FlagNone},
    {IDC_LOOP_REPEAT, K::Edit, "", 204, 450, 34, 12, FlagNone},
    {S + 15, K::Static, "Passed:", 13, 468, 30, 8, FlagNone},
    {IDC_LOOP_PASSED, K::Static, "", 45, 467, 30, 11, kFigure},
    {S + 16, K::Static, "Failed:", 81, 468, 28, 8, FlagNone},
    {IDC_LOOP_FAILED, K::Static, "", 111, 467, 30, 11, kFigure},
    {S + 17, K::Static, "Bytes Compared:", 147, 468, 62, 8, FlagNone},
    {IDC_LOOP_COMPARED, K::Static, "", 211, 467, 50, 11, kFigure},

    {S + 18, K::GroupBox, "Generic Out (Endpoint 1)", 7, 506, 129, 34, FlagNone},
    {IDC_LED_D1 + 0, K::CheckBox, "D1", 15, 521, 28, 10, FlagNone},
    {IDC_LED_D1 + 1, K::CheckBox, "D2", 45, 521, 28, 10, FlagNone},
    {IDC_LED_D1 + 2, K::CheckBox, "D3", 75, 521, 28, 10, FlagNone},
    {IDC_LED_D1 + 3, K::CheckBox, "D4", 105, 521, 28, 10, FlagNone},

    {S + 19, K::GroupBox, "Interrupt In (Endpoint 1)", 140, 506, 129, 34, FlagNone},
    {IDC_KEY_PRESSED, K::Static, "Key Pressed", 148, 519, 113, 12, kFigure},
}};

} // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const ControlTemplate> TestPanelControls() {
    return kTestPanel;
}

} // namespace revazavu
