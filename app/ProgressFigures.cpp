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
    // The meter is sampled only while a job names its transfer on the bar.
    if (text.trimmed().isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    m_bar.SetWindowText(text);
}

void ProgressFigures::Refresh() {
    m_bar.SetWindowText(Compose(m_jobText, m_sample()));
}

QString ProgressFigures::Compose(const QString& jobText,
                                 const std::optional<TransferEstimate>& figures) {
    if (!figures || jobText.trimmed().isEmpty())
        return jobText;
    return jobText + QStringLiteral("  ") + QString::fromStdString(figures->text());
}

} // namespace revazavu
