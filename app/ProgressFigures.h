#pragma once
// The download bar's text while a worker sends: the job's own text ("Mp3 Downloading") with
// percent, speed and time left beside it, renewed four times a second on the window's thread
// from the engine's meter, so the figures are the command line's. Before a transfer has run
// long enough for a speed, and between transfers, the job's text stands alone.

#include "jobs/TransferRate.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace revazavu {

class CTextProgressCtrl;

class ProgressFigures : public QObject {
    Q_OBJECT
public:
    static constexpr int PERIOD_MS = 250;
    using Sampler = std::function<std::optional<TransferEstimate>()>;

    ProgressFigures(CTextProgressCtrl& bar, Sampler sample, QObject* parent = nullptr);

    // The job's text for the bar; a blank one (" ") hides the text and the figures.
    void SetJobText(const QString& text);
    QString JobText() const { return m_jobText; }

    // "Mp3 Downloading  42%  3.1 MB/s  0:12 left", or the job's text alone.
    static QString Compose(const QString& jobText, const std::optional<TransferEstimate>& figures);

private:
    void Refresh();

    CTextProgressCtrl& m_bar;
    Sampler m_sample;
    QTimer m_timer;
    QString m_jobText;
};

} // namespace revazavu
