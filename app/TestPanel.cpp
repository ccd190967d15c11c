#include "app/TestPanel.h"

#include "app/ControlIds.h"

#include <QCheckBox>

namespace revazavu {
namespace {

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
    return i < 4 ? IDC_PRINT_FIGURE + int(i) : IDC_SCAN_FIGURE + int(i - 4);
}

} // namespace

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
        auto* led = m_controls.controlAs<QCheckBox>(IDC_LED_D1 + int(i));
        if (saveAndValidate)
            m_texts.leds[i] = led->isChecked();
        else
            led->setChecked(m_texts.leds[i]);
    }
}

bool TestPanel::Running() const {
    for (const WorkerParams* slot : {&m_scanSlot, &m_loopbackSlot})
        if (slot->running || !slot->threadEnded)
            return true;
    return false;
}

void TestPanel::StopAll() {
    m_loopbackSlot.stopAndJoin();
    m_scanSlot.stopAndJoin();
}

} // namespace revazavu
