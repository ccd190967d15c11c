#pragma once
// The download bar's text while a worker sends, renewed four times a second on the window's
// thread from the engine's meter, so the figures are the command line's. The bar is about 26
// characters wide, too narrow for the job's own text and the figures at once: it shows
// "42%  3.1 MB/s  0:12 left" for four seconds, then "Mp3 Downloading  42%" for two, and so on.
// Before a transfer has run long enough for a speed it shows the job's text and the percent;
// between transfers the job's text alone.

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
    // Of every six seconds, the first four show the figures and the last two the job's text.
    static constexpr int CYCLE_TICKS = 24;
    static constexpr int FIGURES_TICKS = 16;
    using Sampler = std::function<std::optional<TransferEstimate>()>;

    ProgressFigures(CTextProgressCtrl& bar, Sampler sample, QObject* parent = nullptr);

    // The job's text for the bar; a blank one (" ") hides the text and the figures.
    void SetJobText(const QString& text);
    QString JobText() const { return m_jobText; }

    // "42%  3.1 MB/s  0:12 left" in the figures' turn, "Mp3 Downloading  42%" in the job's,
    // the job's text alone when no worker sends or the text is blank.
    static QString Compose(const QString& jobText, const std::optional<TransferEstimate>& figures,
                           bool figuresTurn);

    // One renewal, as the timer gives it.
    void Refresh();

private:
    CTextProgressCtrl& m_bar;
    Sampler m_sample;
    QTimer m_timer;
    QString m_jobText;
    int m_shownTicks = 0; // refreshes since the figures were first shown for this text
};

} // namespace revazavu
