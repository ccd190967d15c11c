/*
 * Shows a TransferHistory as a read-only six-column table, one row per entry, with a line under it
 * naming the log file or its problem. The constructor fills rows from entries() through Add. Each
 * Add resizes the columns, scrolls to the end and refreshes the log line. The dialog keeps a
 * reference to the history, so the history must outlive it.
 */
#include "app/HistoryDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace revazavu {

HistoryDialog::HistoryDialog(const TransferHistory& history, QWidget* parent)
    : QDialog(parent), m_history(history), m_table(new QTableWidget(0, 6, this)),
      m_logPlace(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Transfer history"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("File"),
                                        QStringLiteral("Target"), QStringLiteral("Size"),
                                        QStringLiteral("Result"), QStringLiteral("Reason")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    m_table->setAccessibleName(QStringLiteral("Transfer history"));
    m_logPlace->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_logPlace->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_logPlace);
    layout->addWidget(buttons);
    for (const HistoryEntry& entry : history.entries())
        Add(entry);
    ShowLogPlace();
    // Wide enough for the reasons so far (they name whole paths), within reason.
    resize(std::clamp(m_table->horizontalHeader()->length() + 48, 640, 1100), 320);
}

void HistoryDialog::Add(const HistoryEntry& entry) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // Only whole seconds are kept. The cell shows the local time of day; the tooltip gives the ISO
    // date and time, so entries from different days can be told apart.
    const auto time = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(entry.time.time_since_epoch()).count());
    const QString file = QString::fromStdString(entry.file);
    const QString texts[] = {
        time.toString(QStringLiteral("HH:mm:ss")),     QFileInfo(file).fileName(),
        QString::fromStdString(entry.target),          SizeText(entry.size),
        QString::fromLatin1(ResultText(entry.result)), QString::fromStdString(entry.reason),
    };
    for (int column = 0; column < 6; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        // The whole path and the whole reason, however narrow the column.
        if (column == FileColumn)
            item->setToolTip(file);
        if (column == ReasonColumn || column == TimeColumn)
            item->setToolTip(column == ReasonColumn ? texts[column] : time.toString(Qt::ISODate));
        m_table->setItem(row, column, item);
    }
    // Column widths are recomputed for every row, so they always fit the longest text so far.
    m_table->resizeColumnsToContents();
    m_table->scrollToBottom();
    ShowLogPlace();
}

void HistoryDialog::ShowLogPlace() {
    const std::string& problem = m_history.logProblem();
    // An empty problem means the log is being written, so its path is shown instead.
    m_logPlace->setText(problem.empty()
                            ? QStringLiteral("Also kept in %1")
                                  .arg(QString::fromStdString(m_history.log().path().string()))
                            : QString::fromStdString(problem));
}

// 1572864 gives "1.5 MB"; 1536 gives "1 KB", because kilobytes are truncated by integer division;
// 0 gives "0 bytes".
QString HistoryDialog::SizeText(uint64_t size) {
    if (size >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(size) / (1024.0 * 1024.0), 0, 'f', 1);
    if (size >= 1024)
        return QStringLiteral("%1 KB").arg(size / 1024);
    return QStringLiteral("%1 bytes").arg(size);
}

} // namespace revazavu
