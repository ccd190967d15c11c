/*
 * Holds the handlers behind the test panel's Start, Stop and LED controls. Each test has its own
 * worker slot, except print, which borrows the engine's download slot passed in at construction. A
 * start handler first reads the typed texts and clears that test's old figures. It then fills its
 * slot's length and pipe name, zeroes the shared figures and starts the repaint timer. Finally it
 * hands the slot to a worker, which writes into those figures and reports through this panel.
 * Stopping only clears a slot's running flag. StopAll and the destructor also wait for the workers
 * to end.
 */
#include "app/TestPanel.h"

#include "app/ControlIds.h"
#include "testpanel/TestPattern.h"

#include <QCheckBox>

#include <cstring>

namespace revazavu {
namespace {

// Ties a control id to one text member, so that UpdateData copies every edit and label through a
// single loop.
struct TextBinding {
    int id;
    QString TestPanelTexts::*text;
};
constexpr std::array<TextBinding, 8> kTexts = {{
    {IDC_PRINT_SIZE, &TestPanelTexts::printSize},
    {IDC_SCAN_SIZE, &TestPanelTexts::scanSize},
    {IDC_LOOP_SIZE, &TestPanelTexts::loopSize},
    {IDC_LOOP_REPEAT, &TestPanelTexts::repeat},
    {IDC_KEY_PRESSED, &TestPanelTexts::keyPressed},
    {IDC_LOOP_PASSED, &TestPanelTexts::passed},
    {IDC_LOOP_FAILED, &TestPanelTexts::failed},
    {IDC_LOOP_COMPARED, &TestPanelTexts::compared},
}};

// The print test's four figures (1006..1009), then the scan test's (1010..1013).
int FigureId(size_t i) {
    // For example, i = 5 gives IDC_SCAN_FIGURE + 1, the scan test's Buffers label.
    return i < 4 ? IDC_PRINT_FIGURE + int(i) : IDC_SCAN_FIGURE + int(i - 4);
}

// A slot counts as busy from the moment it is asked to run until its thread has really ended, so
// Stop alone does not free it.
bool Busy(const WorkerParams& slot) {
    return slot.running || !slot.threadEnded;
}

void SetPipe(WorkerParams& slot, const char* pipe) {
    slot.pipeName = {};
    // The name is zeroed first and at most size - 1 bytes are copied, so a terminating zero always
    // stays, even for a name that is too long.
    std::strncpy(slot.pipeName.data(), pipe, slot.pipeName.size() - 1);
}

// Zero startedNs keeps RefreshFigures from drawing a test that has not yet moved data.
void Reset(TransferFigures& figures) {
    figures.bytes = 0;
    figures.buffers = 0;
    figures.startedNs = 0;
    figures.endedNs = 0;
}

} // namespace

TestPanel::TestPanel(ControlRegistry& controls, WindowServices& services, WorkerParams& printSlot)
    : m_controls(controls), m_services(services), m_printSlot(printSlot) {
    m_figuresTimer.setInterval(FIGURES_PERIOD_MS);
    // With m_context as the receiver, timeouts run on the window's thread and stop once m_context
    // is destroyed.
    QObject::connect(&m_figuresTimer, &QTimer::timeout, &m_context, [this] { RefreshFigures(); });
}

TestPanel::~TestPanel() {
    // The workers write into this panel's figures and call its reports, so they must be joined
    // before the members go away.
    StopAll();
}

void TestPanel::Initialise() {
    for (int id : {IDC_PRINT_STOP, IDC_SCAN_STOP, IDC_LOOP_STOP})
        m_controls.EnableControl(id, false);
}

void TestPanel::UpdateData(bool saveAndValidate) {
    for (const TextBinding& binding : kTexts) {
        if (saveAndValidate)
            m_texts.*binding.text = m_controls.ControlText(binding.id);
        else
            m_controls.SetControlText(binding.id, m_texts.*binding.text);
    }
    for (size_t i = 0; i < m_texts.figures.size(); ++i) {
        if (saveAndValidate)
            m_texts.figures[i] = m_controls.ControlText(FigureId(i));
        else
            m_controls.SetControlText(FigureId(i), m_texts.figures[i]);
    }
    for (size_t i = 0; i < m_texts.leds.size(); ++i) {
        // The four check boxes need consecutive ids starting at IDC_LED_D1.
        auto* led = m_controls.controlAs<QCheckBox>(IDC_LED_D1 + int(i));
        if (saveAndValidate)
            m_texts.leds[i] = led->isChecked();
        else
            led->setChecked(m_texts.leds[i]);
    }
}

void TestPanel::OnPrintStart() {
    if (m_printOurs && Busy(m_printSlot))
        return; // this test runs
    // A download holds the slot, or a job is about to take it: its header may be on its way,
    // and the print test's bytes would land in the settop's file.
    if (Busy(m_printSlot) || m_services.TransferRunning()) {
        ShowTestError(QStringLiteral(
            "The print test can't start: a download is running; wait for it to end"));
        return;
    }
    // Reading the controls before clearing keeps the size the user typed; writing back then blanks
    // only the old figures on screen.
    UpdateData(true);
    ClearFigures(TestKind::Print);
    UpdateData(false);
    m_printSlot.length = BufferLength(m_texts.printSize.toStdString());
    SetPipe(m_printSlot, "PIPE03");
    Reset(m_printFigures);
    // Set before the worker starts, so ended() can reset it and StopAll knows whether to join the
    // shared slot.
    m_printOurs = true;
    m_showing[0] = true;
    m_figuresTimer.start();
    StartTestThread(m_printSlot,
                    [this](WorkerParams& slot) { RunPrintTest(slot, m_printFigures, *this); });
}

void TestPanel::OnPrintStop() {
    // Only a print test of ours is stopped, never a download that holds the same slot.
    if (m_printOurs)
        m_printSlot.running = 0;
}

void TestPanel::OnScanStart() {
    if (Busy(m_scanSlot))
        return;
    UpdateData(true);
    ClearFigures(TestKind::Scan);
    UpdateData(false);
    m_scanSlot.length = BufferLength(m_texts.scanSize.toStdString());
    SetPipe(m_scanSlot, "PIPE02");
    Reset(m_scanFigures);
    m_showing[1] = true;
    m_figuresTimer.start();
    StartTestThread(m_scanSlot,
                    [this](WorkerParams& slot) { RunScanTest(slot, m_scanFigures, *this); });
}

void TestPanel::OnScanStop() {
    m_scanSlot.running = 0;
}

void TestPanel::OnLoopStart() {
    if (Busy(m_loopbackSlot))
        return;
    UpdateData(true);
    ClearFigures(TestKind::Loopback);
    UpdateData(false);
    m_loopbackSlot.length = BufferLength(m_texts.loopSize.toStdString());
    m_loopFigures.repeat = RepeatCount(m_texts.repeat.toStdString());
    m_loopFigures.passed = 0;
    m_loopFigures.failed = 0;
    m_loopFigures.bytesCompared = 0;
    // The loopback test uses the same pipe name as the scan test.
    SetPipe(m_loopbackSlot, "PIPE02");
    m_showing[2] = true;
    m_figuresTimer.start();
    StartTestThread(m_loopbackSlot,
                    [this](WorkerParams& slot) { RunLoopbackTest(slot, m_loopFigures, *this); });
}

void TestPanel::OnLoopStop() {
    m_loopbackSlot.running = 0;
}

void TestPanel::OnLedClicked() {
    UpdateData(true);
    // The boxes are read first; a click while the LED worker is busy sends nothing, and the next
    // click sends their state then.
    if (Busy(m_ledSlot))
        return;
    m_ledSlot.buffer = LedBuffer(m_texts.leds);
    m_ledSlot.length = LED_LENGTH;
    SetPipe(m_ledSlot, "PIPE01");
    StartTestThread(m_ledSlot, [this](WorkerParams& slot) { RunLedTest(slot, *this); });
}

bool TestPanel::Running() const {
    // The print slot is left out because it belongs to the download engine.
    for (const WorkerParams* slot : {&m_scanSlot, &m_loopbackSlot, &m_ledSlot})
        if (Busy(*slot))
            return true;
    return false;
}

void TestPanel::StopAll() {
    m_loopbackSlot.stopAndJoin();
    m_scanSlot.stopAndJoin();
    m_ledSlot.stopAndJoin();
    // A download running in the borrowed slot is not stopped or waited for here.
    if (m_printOurs)
        m_printSlot.stopAndJoin();
}

} // namespace revazavu
