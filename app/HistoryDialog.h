#pragma once
// The transfer history the user can open from the window's context menu ("History...") or
// with Ctrl+H: one row per file asked for this session, with time, file, target, size,
// result and reason, newest last; rows arrive while it is open. Below the list, where the
// history log is kept (or why it could not be written).

#include "engine/TransferHistory.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace revazavu {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { TimeColumn, FileColumn, TargetColumn, SizeColumn, ResultColumn, ReasonColumn };

    HistoryDialog(const TransferHistory& history, QWidget* parent = nullptr);

    // A new entry of the history: one more row.
    void Add(const HistoryEntry& entry);
    QTableWidget& Table() const { return *m_table; }

    // "3.1 MB", "640 KB", "100 bytes".
    static QString SizeText(uint64_t size);

private:
    void ShowLogPlace();

    const TransferHistory& m_history;
    QTableWidget* m_table;
    QLabel* m_logPlace;
};

} // namespace revazavu
