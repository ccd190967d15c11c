// The upper region of the main window: what the user normally sees. Positions in dialog units.

#include "app/ControlIds.h"
#include "app/ControlTemplate.h"

#include <array>

namespace revazavu {
namespace {

using K = ControlKind;

// The 45 entries are counted by hand, so adding or removing a control means changing the array
// size too: more than 45 initializers fail to compile, and fewer leave default-built templates at
// the end. The four numbers after each text place the control. The picture frame (173,3, 171 by
// 151) and the AV list (173,7, 171 by 196) therefore cover the same spot. The MP3 group starts out
// hidden. Padding carries FlagGroupStart, and Cropping follows it directly. The Download button
// starts at y 227 and is 37 high, so it reaches y 264, level with both the target row and the
// counter row.
static constexpr std::array<ControlTemplate, 45> kUpperRegion = {{
    // Left column: tree, path line, target, Download, counter and the Status group.
    {IDC_TREE, K::Tree, "", 7, 7, 160, 196, FlagNone},
    {IDC_PATH, K::PathLine, "", 7, 209, 161, 14, FlagNone},
    {IDC_TARGET_CAPTION, K::Static, "Target FAV", 8, 228, 41, 13,
     FlagBorder | FlagCenter | FlagVCenter},
    {IDC_TARGET, K::ComboEdit, "", 50, 228, 38, 115, FlagNone},
    {IDC_DOWNLOAD, K::Button, "Download", 95, 227, 72, 37, FlagNone},
    {IDC_COUNTER, K::Static, "0 / 500", 8, 247, 80, 15, FlagSunken | FlagCenter | FlagVCenter},
    {IDC_STATUS_GROUP, K::GroupBox, "Status", 7, 266, 160, 72, FlagNone},
    {IDC_STATUS_CAPTION, K::Static, "Status", 14, 280, 35, 8, FlagNone},
    {IDC_STATUS, K::Static, "Not Connected", 55, 276, 105, 15, FlagSunken | FlagVCenter},
    {IDC_DOWNLOAD_CAPTION, K::Static, "Download", 14, 300, 35, 8, FlagNone},
    {IDC_DOWNLOAD_PROGRESS, K::TextProgress, "", 55, 296, 105, 15, FlagNone},
    {IDC_FREE_SPACE_CAPTION, K::Static, "Free space", 14, 320, 38, 8, FlagNone},
    {IDC_FREE_SPACE, K::TextProgress, "", 55, 316, 105, 15, FlagNone},

    // Right column: picture area or AV list, Photo options, MP3 information.
    {IDC_PICTURE_FRAME, K::GroupBox, "", 173, 3, 171, 151, FlagNone},
    {IDC_AV_LIST, K::ReportList, "", 173, 7, 171, 196, FlagNone},
    {IDC_LOGO, K::Bitmap, ":/revazavu/logo.png", 187, 20, 143, 121, FlagNone},
    {IDC_PHOTO_GROUP, K::GroupBox, "Photo ", 173, 159, 55, 66, FlagNone},
    {IDC_PADDING, K::Radio, "Padding", 179, 178, 42, 10, FlagGroupStart},
    {IDC_CROPPING, K::Radio, "Cropping", 179, 201, 40, 10, FlagNone},
    {IDC_MP3_GROUP, K::GroupBox, "MP3 ", 241, 159, 103, 66, FlagHidden},
    {IDC_INFO_SIZE, K::Static, "Size", 245, 172, 97, 8, FlagNone},
    {IDC_INFO_LENGTH, K::Static, "Length", 245, 183, 97, 8, FlagNone},
    {IDC_INFO_BITRATE, K::Static, "Bit Rate", 245, 196, 97, 8, FlagNone},
    {IDC_INFO_SAMPLING, K::Static, "Sampling Rate", 245, 209, 97, 8, FlagNone},
    {IDC_AV_REFRESH, K::Button, "Refresh", 173, 209, 40, 14, FlagNone},
    {IDC_AV_DOWNLOAD, K::Button, "Download", 217, 209, 40, 14, FlagNone},
    {IDC_AV_UPLOAD, K::Button, "Upload", 261, 209, 40, 14, FlagNone},
    {IDC_AV_CANCEL, K::Button, "Cancel", 304, 209, 40, 14, FlagNone},

    // The tag editor.
    {IDC_TAG_GROUP, K::GroupBox, "MP3 Tag", 173, 232, 171, 106, FlagNone},
    {IDC_TITLE_CAPTION, K::Static, "Title", 175, 244, 35, 8, FlagRight},
    {IDC_TITLE, K::Edit, "", 214, 241, 126, 13, FlagNone},
    {IDC_ARTIST_CAPTION, K::Static, "Artist", 175, 257, 35, 8, FlagRight},
    {IDC_ARTIST, K::Edit, "", 214, 256, 126, 12, FlagNone},
    {IDC_ALBUM_CAPTION, K::Static, "Album", 175, 272, 35, 8, FlagRight},
    {IDC_ALBUM, K::Edit, "", 214, 270, 126, 12, FlagNone},
    {IDC_YEAR_CAPTION, K::Static, "Year", 175, 286, 35, 8, FlagRight},
    {IDC_YEAR, K::Edit, "", 214, 284, 30, 12, FlagDigits},
    {IDC_GENRE_CAPTION, K::Static, "Genre", 261, 286, 20, 8, FlagNone},
    {IDC_GENRE, K::ComboEdit, "", 290, 284, 50, 100, FlagNone},
    {IDC_COMMENT_CAPTION, K::Static, "Comment", 175, 301, 35, 8, FlagRight},
    {IDC_COMMENT, K::Edit, "", 214, 299, 126, 12, FlagNone},
    {IDC_TAG_REMOVE, K::Button, "Tag Remove", 214, 316, 62, 15, FlagNone},
    {IDC_TAG_SAVE, K::Button, "Tag Save", 279, 316, 62, 15, FlagNone},

    // Mode selector and Exit.
    {IDC_MODE, K::ComboList, "", 173, 343, 90, 35, FlagSorted},
    {IDCANCEL, K::Button, "Exit", 267, 342, 77, 15, FlagNone},
}};

} // namespace

// The span views the static table, so it stays valid for the whole run and every call returns the
// same 45 read-only entries; callers cannot change the layout through it.
std::span<const ControlTemplate> UpperRegionControls() {
    // std::array converts implicitly to a span of const elements, so the table itself is not
    // copied.
    return kUpperRegion;
}

} // namespace revazavu
