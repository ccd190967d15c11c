/*
 * Checks how CPathLabel shortens and places its text. DisplayedLines shows the lines it returns at
 * a given width, and a grabbed image shows where the ink, the white text box and the button face
 * lie. The dark pixels that DarkPixels finds stand for the drawn glyphs.
 */
#include "widgets/CPathLabel.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

using revazavu::CPathLabel;

namespace {

// How the main window builds its path line: no prefix processing, "vertical centring".
constexpr unsigned kDialogFormat = CPathLabel::FormatNoPrefix | CPathLabel::FormatVCenter;

const QString kLongFile =
    QStringLiteral("/home/user/Music/Albums/Some Long Album Name/Disc 1/track01.mp3");

// Starts inverted, so a box with no dark pixel keeps right at -1; the tests use that to detect
// that nothing was drawn.
struct InkBox {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};

InkBox DarkPixels(const QImage& image) {
    InkBox box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 96) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(PathLabel, LongPathIsCutAtTheEndAndDrawnOnOneLineFromTheTopLeft) {
    // FormatVCenter without FormatSingleLine is ignored when painting, so the single line starts
    // at the top of the label.
    CPathLabel label(kDialogFormat, 0);
    label.setFixedSize(120, 40);
    label.SetWindowText(kLongFile);
    const QFontMetrics fm(label.font());

    const QStringList lines = label.DisplayedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("...")) << lines[0].toStdString();
    EXPECT_TRUE(kLongFile.startsWith(lines[0].chopped(3))) << lines[0].toStdString();
    EXPECT_LE(fm.horizontalAdvance(lines[0]), 120);
    EXPECT_EQ(label.GetWindowText(), kLongFile);

    const QImage image = label.grab().toImage();
    const InkBox ink = DarkPixels(image);
    ASSERT_GE(ink.right, 0) << "no text drawn";
    EXPECT_LT(ink.left, 4);
    EXPECT_LT(ink.bottom, fm.height()) << "text wrapped or centred instead of one top line";
    // Black on an opaque white box the size of the text, button face around it.
    EXPECT_EQ(image.pixelColor(2, fm.height() - 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(119, 39), label.palette().color(QPalette::Button));
    // (2, fm.height() + 1) lies just under the one-line white box, so it shows the button face
    // that paintEvent first fills over the whole label.
    EXPECT_EQ(image.pixelColor(2, fm.height() + 1), label.palette().color(QPalette::Button));
}

TEST(PathLabel, SingleLineFormatCentresVertically) {
    // With FormatSingleLine the line starts at (80 - fm.height()) / 2, so its ink stays inside the
    // 20..60 band.
    CPathLabel label(kDialogFormat | CPathLabel::FormatSingleLine, 0);
    label.setFixedSize(200, 80);
    label.SetWindowText("/music/a.mp3");
    const InkBox ink = DarkPixels(label.grab().toImage());
    ASSERT_GE(ink.right, 0);
    EXPECT_GT(ink.top, 20);
    EXPECT_LT(ink.bottom, 60);
}

struct ElideCase {
    int pathEllipsis;
    int width;
    const char* text;
    const char* start; // what the shown text must begin with
    const char* end;   // and end with
};

TEST(PathLabel, ShortensOnlyWhatDoesNotFit) {
    // pathEllipsis 0 cuts at the end, and any non-zero value cuts in the middle. The last case
    // keeps "/a_very_..." as its last component, but ".../a_very..." does not fit in 60 px. That
    // tail is then cut at its end, so the shown text both begins and ends with "...".
    const ElideCase cases[] = {
        {0, 400, "/music/a.mp3", "/music/a.mp3", "/music/a.mp3"},
        {1, 400, "/music/a.mp3", "/music/a.mp3", "/music/a.mp3"},
        {0, 150, "/home/user/Music/Albums/Some Long Album Name/Disc 1/track01.mp3", "/home", "..."},
        {1, 150, "/home/user/Music/Albums/Some Long Album Name/Disc 1/track01.mp3", "/home",
         ".../track01.mp3"},
        // A folder keeps its own name, not just the closing "/".
        {1, 150, "/home/user/Music/Albums/Some Long Album Name/Disc 1/", "/home", ".../Disc 1/"},
        // Not even the file name fits: it is cut at its end as well.
        {1, 60, "/x/a_very_very_long_file_name_that_cannot_fit.mp3", "...", "..."},
    };
    for (const ElideCase& c : cases) {
        CPathLabel label(kDialogFormat, c.pathEllipsis);
        // A QWidget has no contents margins by default, so contentsRect is c.width wide and the
        // advance check below uses the same width as the shortening.
        label.setFixedSize(c.width, 20);
        label.SetWindowText(QString::fromUtf8(c.text));
        const QStringList lines = label.DisplayedLines();
        ASSERT_EQ(lines.size(), 1);
        const QString shown = lines[0];
        const std::string where = std::string(c.text) + " at " + std::to_string(c.width) +
                                  " px, path style " + std::to_string(c.pathEllipsis) + ": " +
                                  shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.start))) << where;
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.end))) << where;
        EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown), c.width) << where;
    }
}

} // namespace
