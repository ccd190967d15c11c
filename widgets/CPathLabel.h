#pragma once
// The one-line path display under the folder tree. It draws the text itself: black on an
// opaque white text background over the button-face colour, starting at the top-left corner,
// and shortens a text that is too wide with "..." (at the end, or in the middle keeping the
// last path component).

#include <QString>
#include <QWidget>

namespace revazavu {

class CPathLabel : public QWidget {
    Q_OBJECT
public:
    // Text-drawing flags; the values are those of the classic text-drawing call, so a format
    // word such as FormatNoPrefix | FormatVCenter (0x804) reads the same everywhere.
    static constexpr unsigned FormatCenter = 0x1;
    static constexpr unsigned FormatRight = 0x2;
    static constexpr unsigned FormatVCenter = 0x4; // only with FormatSingleLine
    static constexpr unsigned FormatBottom = 0x8;  // only with FormatSingleLine
    static constexpr unsigned FormatSingleLine = 0x20;
    static constexpr unsigned FormatNoPrefix = 0x800;

    // pathEllipsis non-zero: shorten in the middle, path style; 0: shorten at the end.
    CPathLabel(unsigned format, int pathEllipsis, QWidget* parent = nullptr);

    // Stores the text and repaints the whole label.
    void SetWindowText(const QString& text);
    QString GetWindowText() const { return m_strText; }

    // The lines as the label draws them at its current width, shortened where needed.
    QStringList DisplayedLines() const;

    unsigned Format() const { return m_uFormat; }
    bool PathEllipsis() const { return m_nPathEllipsis != 0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    int m_nPathEllipsis;
    unsigned m_uFormat;
};

} // namespace revazavu
