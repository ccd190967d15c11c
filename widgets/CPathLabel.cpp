#include "widgets/CPathLabel.h"

#include "widgets/WidgetAccessibility.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace revazavu {

namespace {

const QString kEllipsis = QStringLiteral("...");

bool Fits(const QFontMetrics& fm, const QString& text, int width) {
    return fm.horizontalAdvance(text) <= width;
}

// The longest head of `text` that fits in front of `tail` within `width`, joined to it.
QString KeepHead(const QFontMetrics& fm, const QString& text, const QString& tail, int width) {
    qsizetype lo = 0;
    qsizetype hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (Fits(fm, text.left(mid) + tail, width))
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.left(lo) + tail;
}

QString ElideAtEnd(const QFontMetrics& fm, const QString& text, int width) {
    if (Fits(fm, text, width))
        return text;
    return KeepHead(fm, text, kEllipsis, width);
}

// Cuts the middle and keeps the last path component ("/home/...c/name.mp3"); a folder path's
// closing "/" does not count, so "/home/.../Music/" keeps the folder's name. When not even
// "..." and the last component fit, that tail is itself shortened at its end.
QString ElideInMiddle(const QFontMetrics& fm, const QString& text, int width) {
    if (Fits(fm, text, width))
        return text;
    const qsizetype slash = text.size() < 2 ? -1 : text.lastIndexOf(QLatin1Char('/'), -2);
    if (slash < 0)
        return ElideAtEnd(fm, text, width);
    const QString tail = kEllipsis + text.mid(slash);
    if (!Fits(fm, tail, width))
        return ElideAtEnd(fm, tail, width);
    return KeepHead(fm, text.left(slash), tail, width);
}

} // namespace

CPathLabel::CPathLabel(unsigned format, int pathEllipsis, QWidget* parent)
    : QWidget(parent), m_nPathEllipsis(pathEllipsis), m_uFormat(format) {
    InstallWidgetAccessibility();
}

void CPathLabel::SetWindowText(const QString& text) {
    const bool changed = text != m_strText;
    m_strText = text;
    update();
    if (changed)
        NotifyAccessibleText(this);
}

QStringList CPathLabel::DisplayedLines() const {
    const QFontMetrics fm(font());
    const int width = contentsRect().width();
    QStringList lines;
    if (m_uFormat & FormatSingleLine)
        lines << QString(m_strText).replace(QLatin1Char('\n'), QLatin1Char(' '));
    else
        lines = m_strText.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = m_nPathEllipsis ? ElideInMiddle(fm, line, width) : ElideAtEnd(fm, line, width);
    return lines;
}

QSize CPathLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_strText), fm.height());
}

void CPathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));

    const QRect area = contentsRect();
    const QFontMetrics fm(font());
    const QStringList lines = DisplayedLines();
    int y = area.top();
    // Vertical placement only means something for a single line, as with the classic call.
    if (m_uFormat & FormatSingleLine) {
        if (m_uFormat & FormatBottom)
            y = area.bottom() + 1 - fm.height();
        else if (m_uFormat & FormatVCenter)
            y = area.top() + (area.height() - fm.height()) / 2;
    }
    const int mnemonic = (m_uFormat & FormatNoPrefix) ? 0 : int(Qt::TextShowMnemonic);
    for (const QString& line : lines) {
        const int w = fm.horizontalAdvance(line);
        int x = area.left();
        if (m_uFormat & FormatCenter)
            x = area.left() + (area.width() - w) / 2;
        else if (m_uFormat & FormatRight)
            x = area.right() + 1 - w;
        const QRect box(x, y, w, fm.height());
        painter.fillRect(box, Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | mnemonic, line);
        y += fm.height();
    }
}

} // namespace revazavu
