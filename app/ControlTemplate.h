#pragma once
// One control of the main window as the dialog template describes it: id, kind, initial
// text and its rectangle in dialog units. The window creates its controls from tables of these
// (one table per region) and converts the rectangles with the dialog font's metrics.

#include <cstdint>
#include <span>

namespace revazavu {

enum class ControlKind : uint8_t {
    Tree,         // the folder tree (CShellTreeCtrl)
    PathLine,     // the current-path line (CPathLabel)
    Static,       // a text
    Button,       // push button
    Radio,        // radio button; FlagGroupStart opens a new exclusive group
    CheckBox,     // check box
    Edit,         // one-line edit
    ComboEdit,    // drop-down combo box with an edit field
    ComboList,    // drop-down list without edit field
    GroupBox,     // titled frame
    Divider,      // the horizontal rule between the regions
    TextProgress, // progress bar that draws its own text (CTextProgressCtrl)
    ReportList,   // list with columns
    Bitmap,       // picture
};

enum ControlFlag : uint16_t {
    FlagNone = 0,
    FlagHidden = 1 << 0,     // created invisible
    FlagGroupStart = 1 << 1, // radio: first of a group
    FlagSunken = 1 << 2,     // static: sunken frame
    FlagBorder = 1 << 3,     // static: plain border
    FlagCenter = 1 << 4,     // static: text centred horizontally
    FlagRight = 1 << 5,      // static: text right-aligned
    FlagVCenter = 1 << 6,    // static: text centred vertically
    FlagDigits = 1 << 7,     // edit: digits only
    FlagSorted = 1 << 8,     // combo: items sorted
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, w, h; // dialog units
    unsigned flags;
};

// The three tables: upper region, lower region (job buttons), endpoint test panel.
std::span<const ControlTemplate> UpperRegionControls();
std::span<const ControlTemplate> LowerRegionControls();
std::span<const ControlTemplate> TestPanelControls();

} // namespace revazavu
