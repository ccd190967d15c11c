// What the test workers report, brought onto the window's thread: the Start and Stop
// buttons, the "Test Error" boxes and the figures of the running tests.
#include "app/ControlIds.h"
#include "app/TestPanel.h"
#include "testpanel/FigureTexts.h"

#include <QMessageBox>

#include <optional>

namespace revazavu {
namespace {

struct TestButtons {
    int start, stop;
};

std::optional<TestButtons> ButtonsOf(TestKind kind) {
    switch (kind) {
    case TestKind::Print:
        return TestButtons{IDC_PRINT_START, IDC_PRINT_STOP};
    case TestKind::Scan:
        return TestButtons{IDC_SCAN_START, IDC_SCAN_STOP};
    case TestKind::Loopback:
        return TestButtons{IDC_LOOP_START, IDC_LOOP_STOP};
    case TestKind::Led:
        break;
    }
    return std::nullopt;
}

// Into the panel's texts and straight onto the labels: a full UpdateData would overwrite an
// edit the user is typing in.
void Show(ControlRegistry& controls, int id, QString& member, const QString& text) {
    if (member == text)
        return;
    member = text;
    controls.SetControlText(id, text);
}

void Show(ControlRegistry& controls, int firstId, const TransferFigures& figures,
          QString* members) {
    const FigureTexts texts = FormatFigures(figures.bytes, figures.buffers, figures.elapsed());
    const std::string* values[] = {&texts.bytes, &texts.buffers, &texts.elapsed, &texts.rate};
    for (int i = 0; i < 4; ++i)
        Show(controls, firstId + i, members[i], QString::fromStdString(*values[i]));
}

} // namespace

void TestPanel::started(TestKind kind) {
    QMetaObject::invokeMethod(
        &m_context, [this, kind] { StartButtons(kind, false); }, Qt::QueuedConnection);
}

void TestPanel::ended(TestKind kind) {
    QMetaObject::invokeMethod(
        &m_context,
        [this, kind] {
            StartButtons(kind, true);
            if (kind == TestKind::Print)
                m_printOurs = false;
            // The last figures stay; the timer stops once no test moves them.
            RefreshFigures();
            if (kind != TestKind::Led)
                m_showing[static_cast<size_t>(kind)] = false;
            if (m_showing == std::array<bool, 3>{})
                m_figuresTimer.stop();
        },
        Qt::QueuedConnection);
}

void TestPanel::failed(TestKind, const std::string& message) {
    QMetaObject::invokeMethod(
        &m_context, [this, text = QString::fromStdString(message)] { ShowTestError(text); },
        Qt::QueuedConnection);
}

void TestPanel::StartButtons(TestKind kind, bool idle) {
    if (const auto buttons = ButtonsOf(kind)) {
        m_controls.EnableControl(buttons->start, idle);
        m_controls.EnableControl(buttons->stop, !idle);
    }
}

void TestPanel::ClearFigures(TestKind kind) {
    if (kind == TestKind::Loopback) {
        m_texts.passed.clear();
        m_texts.failed.clear();
        m_texts.compared.clear();
        return;
    }
    const size_t first = kind == TestKind::Print ? 0 : 4;
    for (size_t i = first; i < first + 4; ++i)
        m_texts.figures[i].clear();
}

void TestPanel::RefreshFigures() {
    // A test still opening its pipes has moved nothing yet.
    if (m_showing[0] && m_printFigures.startedNs)
        Show(m_controls, IDC_PRINT_FIGURE, m_printFigures, m_texts.figures.data());
    if (m_showing[1] && m_scanFigures.startedNs)
        Show(m_controls, IDC_SCAN_FIGURE, m_scanFigures, m_texts.figures.data() + 4);
    if (m_showing[2]) {
        Show(m_controls, IDC_LOOP_PASSED, m_texts.passed,
             QString::number(m_loopFigures.passed.load()));
        Show(m_controls, IDC_LOOP_FAILED, m_texts.failed,
             QString::number(m_loopFigures.failed.load()));
        Show(m_controls, IDC_LOOP_COMPARED, m_texts.compared,
             QString::number(m_loopFigures.bytesCompared.load()));
    }
}

void TestPanel::ShowTestError(const QString& text) {
    // Shown without waiting, so a box never holds up a worker or the other tests.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Test Error"), text,
                                QMessageBox::Ok, m_controls.control(IDC_PRINT_START)->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    m_services.Repaint();
}

} // namespace revazavu
