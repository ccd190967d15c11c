#pragma once
// Control ids of the main window. The numbers are those of the dialog template; the settop
// tools and the tests address controls by them.

namespace revazavu {

// Upper region.
inline constexpr int IDCANCEL = 2; // "Exit"
inline constexpr int IDC_TITLE = 1028;
inline constexpr int IDC_ARTIST = 1029;
inline constexpr int IDC_ALBUM = 1030;
inline constexpr int IDC_COMMENT = 1031;
inline constexpr int IDC_YEAR = 1032;
inline constexpr int IDC_GENRE = 1033;
inline constexpr int IDC_INFO_SIZE = 1035; // the four MP3 information lines 1035..1038
inline constexpr int IDC_INFO_LENGTH = 1036;
inline constexpr int IDC_INFO_BITRATE = 1037;
inline constexpr int IDC_INFO_SAMPLING = 1038;
inline constexpr int IDC_TAG_REMOVE = 1039;
inline constexpr int IDC_TAG_SAVE = 1040;
inline constexpr int IDC_TREE = 1023;
inline constexpr int IDC_PATH = 1043;
inline constexpr int IDC_DOWNLOAD_PROGRESS = 1046;
inline constexpr int IDC_FREE_SPACE = 1047;
inline constexpr int IDC_STATUS = 1048;
inline constexpr int IDC_PADDING = 1056;
inline constexpr int IDC_CROPPING = 1057;
inline constexpr int IDC_TARGET = 1060;
inline constexpr int IDC_TARGET_CAPTION = 1061;
inline constexpr int IDC_DOWNLOAD = 1062;
inline constexpr int IDC_MP3_GROUP = 1063;
inline constexpr int IDC_PHOTO_GROUP = 1073;
inline constexpr int IDC_GENRE_CAPTION = 1074;
inline constexpr int IDC_ARTIST_CAPTION = 1076;
inline constexpr int IDC_TAG_GROUP = 1077;
inline constexpr int IDC_COMMENT_CAPTION = 1078;
inline constexpr int IDC_YEAR_CAPTION = 1079;
inline constexpr int IDC_COUNTER = 1080;
inline constexpr int IDC_LOGO = 1081;
inline constexpr int IDC_MODE = 1084;
inline constexpr int IDC_AV_LIST = 1085;
inline constexpr int IDC_AV_REFRESH = 1086;
inline constexpr int IDC_AV_DOWNLOAD = 1087;
inline constexpr int IDC_AV_UPLOAD = 1088;
inline constexpr int IDC_AV_CANCEL = 1089;
inline constexpr int IDC_ALBUM_CAPTION = 1090;

// Lower region.
inline constexpr int IDC_EXPAND = 1041;
inline constexpr int IDC_DIVIDER = 1042;
inline constexpr int IDC_MP3_DOWNLOAD = 1044;
inline constexpr int IDC_PROGRAM_DOWN = 1049;
inline constexpr int IDC_REFRESH = 1050;
inline constexpr int IDC_MP3_PLAY = 1051;
inline constexpr int IDC_DATABASE_DOWN = 1052;
inline constexpr int IDC_DATA_HDD = 1053;
inline constexpr int IDC_DATA_FLASH = 1054;
inline constexpr int IDC_BACKGROUND_DOWN = 1055;
inline constexpr int IDC_MPEG_DOWNLOAD = 1058;
inline constexpr int IDC_PHOTO_DOWN = 1059;
inline constexpr int IDC_BACKGROUND = 1064;
inline constexpr int IDC_PHOTO_ALBUM = 1065;
inline constexpr int IDC_DEMO_DOWN = 1066;
inline constexpr int IDC_DEMO_UP = 1067;
inline constexpr int IDC_DVD_DOWN = 1068;
inline constexpr int IDC_PHOTO_MODE_GROUP = 1072;

// Endpoint test panel.
inline constexpr int IDC_PRINT_START = 1000;
inline constexpr int IDC_PRINT_STOP = 1001;
inline constexpr int IDC_PRINT_SIZE = 1002;
inline constexpr int IDC_SCAN_START = 1003;
inline constexpr int IDC_SCAN_STOP = 1004;
inline constexpr int IDC_SCAN_SIZE = 1005;
inline constexpr int IDC_PRINT_FIGURE = 1006; // four figures 1006..1009
inline constexpr int IDC_SCAN_FIGURE = 1010;  // four figures 1010..1013
inline constexpr int IDC_LOOP_START = 1014;
inline constexpr int IDC_LOOP_STOP = 1015;
inline constexpr int IDC_LOOP_SIZE = 1016;
inline constexpr int IDC_LOOP_REPEAT = 1017;
inline constexpr int IDC_KEY_PRESSED = 1018;
inline constexpr int IDC_LED_D1 = 1019; // D1..D4 are 1019..1022
inline constexpr int IDC_LOOP_PASSED = 1025;
inline constexpr int IDC_LOOP_FAILED = 1026;
inline constexpr int IDC_LOOP_COMPARED = 1027;

// Controls the template leaves without an id (frames and captions). These never collide with
// the template's own, so that every control can be found by its id.
inline constexpr int IDC_PICTURE_FRAME = 3000;
inline constexpr int IDC_STATUS_GROUP = 3001;
inline constexpr int IDC_STATUS_CAPTION = 3002;
inline constexpr int IDC_DOWNLOAD_CAPTION = 3003;
inline constexpr int IDC_FREE_SPACE_CAPTION = 3004;
inline constexpr int IDC_TITLE_CAPTION = 3005;
inline constexpr int IDC_TEST_PANEL_STATIC = 3100; // frames and captions of the test panel

// The system-menu command that opens the About box.
inline constexpr int IDM_ABOUTBOX = 16;

} // namespace revazavu
