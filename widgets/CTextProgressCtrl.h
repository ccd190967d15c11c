#pragma once
// A progress bar that paints its own text across itself in two colours: the text takes the
// window colour where it lies over the filled part and the highlight colour elsewhere, so
// it changes colour exactly where the bar ends. Qt's backing store double-buffers the paint.

#include <QColor>
#include <QString>
#include <QWidget>

namespace revazavu {

class CTextProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    // Stores the range; the next SetPos or paint uses it. No redraw.
    void SetRange(int lower, int upper);
    int Lower() const { return m_nLower; }
    int Upper() const { return m_nUpper; }

    // Stores the position and returns the previous one. Repaints at once, but only when the
    // filled width in pixels changes, so frequent reports cost nothing until the bar grows.
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }

    // Kept for callers that step the bar; nothing in the program steps it.
    int SetStep(int step);

    // Whether a text is drawn at all.
    void SetShowText(bool show);
    bool ShowText() const { return m_bShowText; }

    // The text drawn instead of the percentage; an empty text brings the percentage back.
    void SetWindowText(const QString& text);
    QString GetWindowText() const { return m_strText; }

    // The text the next paint draws: the stored text, or the percentage such as "42%".
    QString DisplayedText() const;

    // Colours start as the palette's highlight and base (window) colours.
    void SetBarColour(const QColor& colour);
    void SetBackgroundColour(const QColor& colour);
    void SetTextColour(const QColor& colour);        // text over the unfilled part
    void SetTextOverBarColour(const QColor& colour); // text over the filled part
    QColor BarColour() const { return m_crBar; }
    QColor BackgroundColour() const { return m_crBackground; }
    QColor TextColour() const { return m_crText; }
    QColor TextOverBarColour() const { return m_crTextOverBar; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int FilledWidth(int width) const;

    int m_nPos = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    QString m_strText;
    bool m_bShowText = true;
    int m_nBarWidth = -1; // filled width at the last redraw; -1 = unknown
    QColor m_crBar;
    QColor m_crBackground;
    QColor m_crText;
    QColor m_crTextOverBar;
};

} // namespace revazavu
