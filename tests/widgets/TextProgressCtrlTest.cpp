/*
 * Checks CTextProgressCtrl by rendering it to images and counting paint events. The tests cover
 * where the fill splits, which colour the text takes on each side, what text a range and position
 * show, and when SetPos and SetWindowText redraw. SplitColours uses four separable colours for the
 * pixel checks. ShownBar shows the widget so that real paints can be counted.
 */
#include "PaintCounter.h"
#include "widgets/CTextProgressCtrl.h"

#include <QImage>
#include <QTest>

#include <climits>

#include <gtest/gtest.h>

using revazavu::CTextProgressCtrl;

namespace {

// The conversion to RGB32 makes every pixel compare as plain opaque RGB.
QImage Render(CTextProgressCtrl& bar) {
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Four colours that tell every part apart: any pixel over the bar mixes blue and green only
// (red channel 0); any pixel over the rest mixes white and red only (red channel full, green
// equal to blue), however the text edges are smoothed.
class SplitColours : public ::testing::Test {
protected:
    void SetUp() override {
        bar.setFixedSize(100, 30);
        bar.SetBarColour(QColor(0, 0, 255));
        bar.SetTextOverBarColour(QColor(0, 255, 0));
        bar.SetBackgroundColour(QColor(255, 255, 255));
        bar.SetTextColour(QColor(255, 0, 0));
    }
    CTextProgressCtrl bar;
};

TEST_F(SplitColours, TextChangesColourExactlyAtTheBarsEnd) {
    bar.SetRange(0, 100);
    bar.SetPos(42);
    ASSERT_EQ(bar.DisplayedText(), "42%");
    const QImage image = Render(bar);
    const int split = 42; // trunc(0.42 * 100 pixels)

    int textOverBar = 0;
    int textOverRest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (x < split) {
                // The tolerance of 8 absorbs smoothing. textOverBar counts green glyph pixels, and
                // textOverRest counts red ones, those with green below 128.
                ASSERT_LE(c.red(), 8) << "pixel " << x << "," << y << " over the bar";
                textOverBar += c.green() > 128;
            } else {
                ASSERT_GE(c.red(), 247) << "pixel " << x << "," << y << " over the rest";
                ASSERT_NEAR(c.green(), c.blue(), 8) << "pixel " << x << "," << y;
                textOverRest += c.green() < 128;
            }
        }
    }
    // "42%" is centred, so the bar's end runs through it and both halves carry text.
    EXPECT_GT(textOverBar, 0);
    EXPECT_GT(textOverRest, 0);
    // Above the text the plain fills meet at the split.
    EXPECT_EQ(image.pixelColor(split - 1, 0), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(split, 0), QColor(255, 255, 255));
}

TEST_F(SplitColours, EmptyBarAndFullBarDrawTheTextInOneColour) {
    // With the default range 0..100, position 0 fills nothing and 100 fills the whole width. Every
    // pixel then has red 255 (white or red text) or red 0 (blue or green).
    for (int pos : {0, 100}) {
        bar.SetPos(pos);
        const QImage image = Render(bar);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixelColor(x, y).red(), pos == 0 ? 255 : 0)
                    << "position " << pos << " pixel " << x << "," << y;
    }
}

TEST_F(SplitColours, HiddenTextLeavesOnlyTheTwoFills) {
    bar.SetPos(42);
    bar.SetShowText(false);
    const QImage image = Render(bar);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), x < 42 ? QColor(0, 0, 255) : QColor(255, 255, 255));
}

TEST(TextProgressCtrl, ColoursFollowThePalette) {
    CTextProgressCtrl bar;
    bar.setFixedSize(100, 30);
    bar.SetShowText(false);
    bar.SetPos(42);
    const QImage image = Render(bar);
    // By default the bar and the text take Highlight, while the background and the text over the
    // bar take Base.
    EXPECT_EQ(image.pixelColor(10, 15), bar.palette().color(QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(90, 15), bar.palette().color(QPalette::Base));
    EXPECT_EQ(bar.TextColour(), bar.palette().color(QPalette::Highlight));
    EXPECT_EQ(bar.TextOverBarColour(), bar.palette().color(QPalette::Base));
}

struct TextCase {
    int lower, upper, pos;
    const char* text;
    const char* shown;
};

TEST(TextProgressCtrl, ShowsTheTextOrTheTruncatedPercentage) {
    // {0,1000,9}: 9 * 100 / 1000 = 0.9, truncated to 0. {0,3,2}: 200 / 3 = 66.67 gives 66.
    // {-50,50,0}: (0 + 50) * 100 / 100 = 50.
    const TextCase cases[] = {
        {0, 100, 42, "", "42%"},
        {0, 100, 29, "", "29%"}, // 29 / 100 * 100 is 28.999... in floating point
        {0, 1000, 9, "", "0%"},
        {0, 3, 2, "", "66%"},
        {-50, 50, 0, "", "50%"},
        {0, 100, 42, " ", " "}, // a single space hides the percentage
        {0, 100, 42, "Download", "Download"},
    };
    for (const TextCase& c : cases) {
        CTextProgressCtrl bar;
        bar.SetRange(c.lower, c.upper);
        bar.SetPos(c.pos);
        bar.SetWindowText(QString::fromLatin1(c.text));
        EXPECT_EQ(bar.DisplayedText(), QString::fromLatin1(c.shown))
            << c.lower << ".." << c.upper << " at " << c.pos << " text '" << c.text << "'";
    }
    CTextProgressCtrl bar;
    bar.SetPos(7);
    // "" after " " is a change, so SetWindowText does not return early and the percentage comes
    // back.
    bar.SetWindowText(" ");
    bar.SetWindowText("");
    EXPECT_EQ(bar.DisplayedText(), "7%") << "an empty text brings the percentage back";
}

class ShownBar : public ::testing::Test {
protected:
    void SetUp() override {
        bar.setFixedSize(100, 30);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        QCoreApplication::processEvents();
        // Resetting after the first expose leaves only the paints the test itself causes. paints
        // is declared after bar, so its filter goes onto an already constructed widget.
        paints.count = 0;
    }
    CTextProgressCtrl bar;
    PaintCounter paints{&bar};
};

TEST_F(ShownBar, RedrawsOnlyWhenTheFilledWidthChanges) {
    bar.SetRange(0, 1000);
    // SetPos repaints synchronously, so the count rises without processing events. 420 of 1000 on
    // 100 px is 42 px.
    EXPECT_EQ(bar.SetPos(420), 0);
    EXPECT_EQ(paints.count, 1) << "a new width draws at once";
    // 429 gives 42.9 px, truncated to the same 42, so there is no paint; 430 gives 43 and paints.
    EXPECT_EQ(bar.SetPos(429), 420); // still 42 pixels
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(bar.SetPos(430), 429);
    EXPECT_EQ(paints.count, 2);
    EXPECT_EQ(bar.GetPos(), 430);

    // After a resize the width is unknown, so the same position draws again.
    bar.setFixedSize(120, 30);
    QCoreApplication::processEvents();
    paints.count = 0;
    // resizeEvent set the remembered width to -1, so the same position now differs and repaints.
    bar.SetPos(430);
    EXPECT_EQ(paints.count, 1);
}

TEST_F(ShownBar, SameTextTwiceRedrawsOnce) {
    // SetWindowText uses update(), which paints only when events are processed; the second,
    // identical text returns early.
    bar.SetWindowText("Sending");
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
    bar.SetWindowText("Sending");
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(bar.GetWindowText(), "Sending");
}

TEST_F(ShownBar, EmptyOrInvertedRangeDrawsNothing) {
    for (auto [lower, upper] : {std::pair{0, 0}, std::pair{100, 0}}) {
        bar.SetRange(lower, upper);
        bar.SetPos(50); // no division by an empty span
        EXPECT_EQ(bar.GetPos(), 50);
        QImage image(bar.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // DrawChildren without DrawWindowBackground keeps the magenta fill unless paintEvent
        // draws, and paintEvent returns at once for an empty or inverted range.
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(image.pixelColor(50, 15), QColor(Qt::magenta)) << lower << ".." << upper;
        EXPECT_EQ(bar.DisplayedText(), QString());
    }
}

TEST_F(ShownBar, PositionsOutsideTheRangeStayInsideTheBar) {
    bar.SetShowText(false);
    bar.SetRange(0, 100);
    // INT_MIN and -5 scale below 0 and clamp to an empty fill; 250 and INT_MAX scale beyond 100 px
    // and clamp to a full one. The double arithmetic keeps INT_MIN from overflowing.
    for (int pos : {INT_MIN, -5, 250, INT_MAX}) {
        bar.SetPos(pos);
        const QImage image = Render(bar);
        const QColor expected = bar.palette().color(pos < 0 ? QPalette::Base : QPalette::Highlight);
        EXPECT_EQ(image.pixelColor(0, 15), expected) << pos;
        EXPECT_EQ(image.pixelColor(99, 15), expected) << pos;
    }
}

} // namespace
