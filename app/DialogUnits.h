#pragma once
// Dialog units to pixels with a font's metrics, as dialog templates are laid out: one
// horizontal unit is a quarter of the font's average character width, one vertical unit an
// eighth of its character height. So the window keeps its proportions with any desktop font.

#include <QFont>
#include <QRect>
#include <QSize>

namespace revazavu {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    // Base units given directly (average character width, character height), for tests.
    DialogUnits(int averageCharWidth, int charHeight);

    int averageCharWidth() const { return m_nBaseX; }
    int charHeight() const { return m_nBaseY; }

    int toPixelsX(int x) const;
    int toPixelsY(int y) const;
    // Each edge is converted on its own, so that controls which touch in dialog units still
    // touch in pixels.
    QRect toPixels(int x, int y, int w, int h) const;
    QSize toPixels(QSize size) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};

} // namespace revazavu
