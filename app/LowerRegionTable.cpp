// The lower region of the main window: the divider, Expand and the individual job buttons.
// Positions in dialog units. The column of job buttons is wider than in the old template, so
// that their captions fit at any desktop font, and "DVD Down", "Photo Down", the hidden "Dn" /
// "Up" moved left with it ("Photo Down" used to cover part of "Background Down"); "Refresh"
// lines up with the column.

#include "app/ControlIds.h"
#include "app/ControlTemplate.h"

#include <array>

namespace revazavu {
namespace {

using K = ControlKind;

static constexpr std::array<ControlTemplate, 18> kLowerRegion = {{
    {IDC_DIVIDER, K::Divider, "", 7, 363, 337, 10, FlagNone},
    {IDC_EXPAND, K::Button, "Expand", 275, 388, 69, 15, FlagNone},
    {IDC_DATA_HDD, K::Button, "Data (HDD)", 275, 407, 69, 15, FlagNone},
    {IDC_DATA_FLASH, K::Button, "Data (Flash)", 275, 428, 69, 15, FlagNone},
    {IDC_PROGRAM_DOWN, K::Button, "Program Down", 275, 447, 69, 15, FlagNone},
    {IDC_DATABASE_DOWN, K::Button, "Database Down", 275, 468, 69, 15, FlagNone},
    {IDC_DEMO_DOWN, K::Button, "Dn", 105, 487, 20, 14, FlagHidden},
    {IDC_DEMO_UP, K::Button, "Up", 129, 487, 20, 14, FlagHidden},
    {IDC_DVD_DOWN, K::Button, "DVD Down", 155, 487, 55, 15, FlagNone},
    {IDC_PHOTO_DOWN, K::Button, "Photo Down", 215, 487, 55, 15, FlagNone},
    {IDC_BACKGROUND_DOWN, K::Button, "Background Down", 275, 487, 69, 15, FlagNone},
    {IDC_MP3_DOWNLOAD, K::Button, "Mp3 Download", 275, 508, 69, 15, FlagNone},
    {IDC_MP3_PLAY, K::Button, "Mp3 Play", 275, 527, 69, 15, FlagNone},
    {IDC_PHOTO_MODE_GROUP, K::GroupBox, "Photo Mode", 15, 546, 81, 42, FlagNone},
    {IDC_BACKGROUND, K::Radio, "Background", 22, 556, 54, 10, FlagGroupStart},
    {IDC_PHOTO_ALBUM, K::Radio, "Photo Album", 22, 572, 57, 10, FlagNone},
    {IDC_MPEG_DOWNLOAD, K::Button, "Mpeg Download", 205, 551, 65, 15, FlagNone},
    {IDC_REFRESH, K::Button, "Refresh", 275, 551, 69, 15, FlagNone},
}};

} // namespace

std::span<const ControlTemplate> LowerRegionControls() {
    return kLowerRegion;
}

} // namespace revazavu
