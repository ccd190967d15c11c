/*
 * Keeps the job's text from SetJobText and, while that text is not blank, runs a timer every
 * PERIOD_MS whose Refresh samples the meter and writes Compose's result to the bar. SetJobText
 * writes the plain text at once, so the bar never waits a tick for a new job's name.
 */
#include "app/ProgressFigures.h"

#include "widgets/CTextProgressCtrl.h"

namespace revazavu {

ProgressFigures::ProgressFigures(CTextProgressCtrl& bar, Sampler sample, QObject* parent)
    : QObject(parent), m_bar(bar), m_sample(std::move(sample)) {
    m_timer.setInterval(PERIOD_MS);
    connect(&m_timer, &QTimer::timeout, this, &ProgressFigures::Refresh);
}

void ProgressFigures::SetJobText(const QString& text) {
    m_jobText = text;
    m_shownTicks = 0;
    // The meter is sampled only while a job names its transfer on the bar.
    if (text.trimmed().isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    m_bar.SetWindowText(text);
}

void ProgressFigures::Refresh() {
    const auto figures = m_sample();
    // Tested before the count grows: counts 0 to 15 give the figures, 16 to 23 the job's text, and
    // 24 starts over. Counting only refreshes with figures shown makes the cycle begin when the
    // speed first appears.
    const bool figuresTurn = m_shownTicks % CYCLE_TICKS < FIGURES_TICKS;
    if (figures && figures->shown)
        ++m_shownTicks;
    m_bar.SetWindowText(Compose(m_jobText, figures, figuresTurn));
}

QString ProgressFigures::Compose(const QString& jobText,
                                 const std::optional<TransferEstimate>& figures, bool figuresTurn) {
    if (!figures || jobText.trimmed().isEmpty())
        return jobText;
    if (figures->shown && figuresTurn)
        return QString::fromStdString(figures->text());
    return jobText + QStringLiteral("  %1%").arg(figures->percent);
}

} // namespace revazavu
