/*
 * Implements the two-colour progress bar. ScaledFraction turns the position and range into the
 * fill width in pixels and into the percentage, both truncated. SetPos remembers the filled width
 * in m_nBarWidth and repaints only when it changes, and resizeEvent forgets it. paintEvent fills
 * both parts and draws the text once per part, each clipped to its side. Changes are reported
 * through the accessibility notifications.
 */
#include "widgets/CTextProgressCtrl.h"

#include "widgets/WidgetAccessibility.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <limits>

namespace revazavu {

namespace {

// Truncates toward zero and saturates, so a position far outside the range cannot overflow.
int TruncToInt(double value) {
    // NaN has no meaningful int. A double outside int's range cannot be cast, which is why the
    // value is clamped first.
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(value, lo, hi)));
}

// trunc((pos - lower) / (upper - lower) * scale), multiplied before dividing: dividing first
// turns 29 / 100 * 100 into 28.999..., which would show 28 % at position 29.
int ScaledFraction(int pos, int lower, int upper, int scale) {
    // Working in double keeps upper - lower and pos - lower from overflowing int, for example on a
    // range of INT_MIN..INT_MAX. Callers check lower < upper first, so span is never zero.
    const double span = static_cast<double>(upper) - lower;
    return TruncToInt((static_cast<double>(pos) - lower) * scale / span);
}

} // namespace

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {
    const QPalette pal = palette();
    m_crBar = pal.color(QPalette::Highlight);
    m_crBackground = pal.color(QPalette::Base);
    m_crText = pal.color(QPalette::Highlight);
    m_crTextOverBar = pal.color(QPalette::Base);
    InstallWidgetAccessibility();
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
}

int CTextProgressCtrl::FilledWidth(int width) const {
    if (m_nLower >= m_nUpper)
        return 0;
    // Example: range 0..1000, pos 429 and width 100 give 42.9, truncated to 42. Results outside
    // 0..width are clamped into it.
    return std::clamp(ScaledFraction(m_nPos, m_nLower, m_nUpper, width), 0, width);
}

int CTextProgressCtrl::SetPos(int pos) {
    const int previous = m_nPos;
    m_nPos = pos;
    if (pos != previous)
        NotifyAccessibleValue(this, pos);
    const int filled = FilledWidth(width());
    // The -1 left by construction or a resize never equals a clamped width, so the first SetPos
    // after either always repaints.
    if (filled != m_nBarWidth) {
        m_nBarWidth = filled;
        // repaint() paints at once rather than queuing a paint as the other setters' update()
        // does.
        repaint();
    }
    return previous;
}

int CTextProgressCtrl::SetStep(int step) {
    const int previous = m_nStep;
    m_nStep = step;
    return previous;
}

void CTextProgressCtrl::SetShowText(bool show) {
    if (show == m_bShowText)
        return;
    m_bShowText = show;
    update();
}

void CTextProgressCtrl::SetWindowText(const QString& text) {
    // The same text returns early, with no redraw and no accessibility events.
    if (text == m_strText)
        return;
    m_strText = text;
    update();
    NotifyAccessibleText(this);
    // The value is re-sent because the accessible value text is the displayed text, which this
    // text replaces.
    NotifyAccessibleValue(this, m_nPos);
}

QString CTextProgressCtrl::DisplayedText() const {
    if (!m_strText.isEmpty())
        return m_strText;
    // Without a positive span there is no percentage, so the text is empty.
    if (m_nLower >= m_nUpper)
        return QString();
    return QStringLiteral("%1%").arg(ScaledFraction(m_nPos, m_nLower, m_nUpper, 100));
}

void CTextProgressCtrl::SetBarColour(const QColor& colour) {
    m_crBar = colour;
    update();
}

void CTextProgressCtrl::SetBackgroundColour(const QColor& colour) {
    m_crBackground = colour;
    update();
}

void CTextProgressCtrl::SetTextColour(const QColor& colour) {
    m_crText = colour;
    update();
}

void CTextProgressCtrl::SetTextOverBarColour(const QColor& colour) {
    m_crTextOverBar = colour;
    update();
}

QSize CTextProgressCtrl::sizeHint() const {
    const QFontMetrics fm(font());
    // Wide enough for three "100%" strings, and 4 px taller than the font.
    return QSize(fm.horizontalAdvance(QStringLiteral("100%")) * 3, fm.height() + 4);
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
    // An empty or inverted range has nothing to show; the parent's background shows through.
    if (m_nLower >= m_nUpper)
        return;
    const QRect r = rect();
    // At width 100 and 42 % filled, split is 42: done covers x 0..41 and rest covers x 42..99.
    const int split = r.left() + FilledWidth(r.width());
    const QRect done(r.left(), r.top(), split - r.left(), r.height());
    const QRect rest(split, r.top(), r.left() + r.width() - split, r.height());

    QPainter painter(this);
    painter.fillRect(done, m_crBar);
    painter.fillRect(rest, m_crBackground);
    if (!m_bShowText)
        return;

    // The same centred text twice, each clipped to one side, so it changes colour at the split.
    const QString text = DisplayedText();
    constexpr int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // A zero-width side is skipped, so at 0 % or 100 % the text is drawn only once, in one colour.
    if (!done.isEmpty()) {
        painter.setClipRect(done);
        painter.setPen(m_crTextOverBar);
        painter.drawText(r, flags, text);
    }
    if (!rest.isEmpty()) {
        painter.setClipRect(rest);
        painter.setPen(m_crText);
        painter.drawText(r, flags, text);
    }
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The filled width for the new size is unknown, so the next SetPos repaints even at an
    // unchanged position.
    m_nBarWidth = -1;
}

} // namespace revazavu
