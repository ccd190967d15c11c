/*
 * Scales dialog-unit coordinates to pixels by base units taken from font metrics, with each base
 * clamped to at least 1.
 */
#include "app/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>

namespace revazavu {
namespace {

// The classic average: the 52 letters' width over 26, halved and rounded.
int AverageCharWidth(const QFontMetrics& fm) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // If the 52 letters measure 312 pixels: 312/26 = 12, then (12+1)/2 = 6.
    return (fm.horizontalAdvance(kLetters) / 26 + 1) / 2;
}

// value * numerator / denominator, rounded to the nearest integer (half away from zero).
int MulDiv(int value, int numerator, int denominator) {
    // Working in double keeps large products from overflowing int: MulDiv(7, 6, 4) is 10.5, which
    // rounds to 11.
    return static_cast<int>(std::lround(double(value) * numerator / denominator));
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
    : DialogUnits(AverageCharWidth(QFontMetrics(font)), QFontMetrics(font).height()) {}

DialogUnits::DialogUnits(int averageCharWidth, int charHeight)
    : m_nBaseX(averageCharWidth > 0 ? averageCharWidth : 1),
      m_nBaseY(charHeight > 0 ? charHeight : 1) {}

int DialogUnits::toPixelsX(int x) const {
    return MulDiv(x, m_nBaseX, 4);
}

int DialogUnits::toPixelsY(int y) const {
    return MulDiv(y, m_nBaseY, 8);
}

QRect DialogUnits::toPixels(int x, int y, int w, int h) const {
    const int left = toPixelsX(x);
    const int top = toPixelsY(y);
    // With base X 6, x=3 and w=5: left is 4.5, which rounds to 5; the right edge is 12; the width
    // is 7. Converting w alone would give 7.5, rounded to 8, which would overlap a neighbour
    // starting at x=8.
    return QRect(left, top, toPixelsX(x + w) - left, toPixelsY(y + h) - top);
}

QSize DialogUnits::toPixels(QSize size) const {
    return QSize(toPixelsX(size.width()), toPixelsY(size.height()));
}

} // namespace revazavu
