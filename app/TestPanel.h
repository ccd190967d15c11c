#pragma once
// The endpoint test panel of the lower region: the print, scan and loopback tests and the four
// LEDs. Its controls and their texts are here; its tests come with their workers.

#include "app/ControlRegistry.h"
#include "jobs/WorkerParams.h"

#include <QString>

#include <array>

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

class TestPanel {
public:
    explicit TestPanel(ControlRegistry& controls) : m_controls(controls) {}

    // Nothing runs at start: the Stop buttons are off.
    void Initialise();
    void UpdateData(bool saveAndValidate);
    const TestPanelTexts& Texts() const { return m_texts; }

    // A test worker still runs (Exit waits for it).
    bool Running() const;
    WorkerParams& ScanSlot() { return m_scanSlot; }
    WorkerParams& LoopbackSlot() { return m_loopbackSlot; }
    // Asks every test worker to stop and waits for it.
    void StopAll();

private:
    ControlRegistry& m_controls;
    TestPanelTexts m_texts;
    // The print test shares the engine's download slot.
    WorkerParams m_scanSlot;
    WorkerParams m_loopbackSlot;
};

} // namespace revazavu
