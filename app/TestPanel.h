#pragma once
// The endpoint test panel of the lower region: the print, scan and loopback tests and the four
// LEDs. Its controls, their texts and the Start/Stop handlers are here; the tests themselves
// run on workers of their own (testpanel/), which report back through this panel onto the
// window's thread.

#include "app/ControlRegistry.h"
#include "app/WindowServices.h"
#include "jobs/WorkerParams.h"
#include "testpanel/TestWorkers.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

namespace revazavu {

// The texts and check states of the test panel, bound to its controls.
struct TestPanelTexts {
    QString printSize = QStringLiteral("5120"); // 1002
    QString scanSize = QStringLiteral("5120");  // 1005
    QString loopSize = QStringLiteral("5120");  // 1016
    QString repeat = QStringLiteral("-1");      // 1017
    std::array<QString, 8> figures;             // 1006..1013
    QString keyPressed;                         // 1018
    QString passed, failed, compared;           // 1025..1027
    std::array<bool, 4> leds{};                 // D1..D4, 1019..1022
};

class TestPanel : private TestReports {
public:
    // The print test runs in the engine's download slot (`printSlot`): a print test and a
    // file download never run at the same time; the window's TransferRunning() covers a job
    // that is still preparing (converting, summing) and has not taken the slot yet.
    TestPanel(ControlRegistry& controls, WindowServices& services, WorkerParams& printSlot);
    ~TestPanel() override;
    TestPanel(const TestPanel&) = delete;
    TestPanel& operator=(const TestPanel&) = delete;

    // Nothing runs at start: the Stop buttons are off.
    void Initialise();
    void UpdateData(bool saveAndValidate);
    const TestPanelTexts& Texts() const { return m_texts; }

    // Start does nothing while its test runs; Stop lets the worker end after its transfer.
    void OnPrintStart();
    void OnPrintStop();
    void OnScanStart();
    void OnScanStop();
    void OnLoopStart();
    void OnLoopStop();
    // One of D1..D4 was clicked: the ticked boxes go to the settop's LEDs.
    void OnLedClicked();

    // A test worker still runs (Exit waits for it). The print test is the download slot's.
    bool Running() const;
    WorkerParams& ScanSlot() { return m_scanSlot; }
    WorkerParams& LoopbackSlot() { return m_loopbackSlot; }
    // Asks every test worker to stop and waits for it.
    void StopAll();

    // Figures are redrawn this often while a test runs.
    static constexpr int FIGURES_PERIOD_MS = 250;

private:
    // TestReports, on a worker's thread: queued onto the window's.
    void started(TestKind kind) override;
    void ended(TestKind kind) override;
    void failed(TestKind kind, const std::string& message) override;

    void StartButtons(TestKind kind, bool idle);
    void ClearFigures(TestKind kind);
    void RefreshFigures();
    void ShowTestError(const QString& text);

    ControlRegistry& m_controls;
    WindowServices& m_services;
    TestPanelTexts m_texts;
    WorkerParams& m_printSlot;
    WorkerParams m_scanSlot;
    WorkerParams m_loopbackSlot;
    WorkerParams m_ledSlot;
    TransferFigures m_printFigures;
    TransferFigures m_scanFigures;
    LoopbackFigures m_loopFigures;
    // Whose figures the timer draws: print, scan, loopback.
    std::array<bool, 3> m_showing{};
    // The download slot runs our print test (so closing the panel must wait for it).
    bool m_printOurs = false;
    // Lives on the window's thread: what the workers report is queued to it, and dropped
    // with it.
    QObject m_context;
    QTimer m_figuresTimer;
};

} // namespace revazavu
