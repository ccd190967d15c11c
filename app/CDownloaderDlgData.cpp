// The bindings between the window's members and its controls: members into controls in one
// step, controls into members in one step, with the tag fields' length limits.

#include "app/CDownloaderDlg.h"

#include "app/CTextLimitValidator.h"
#include "widgets/CPathLabel.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <string>

namespace revazavu {
namespace {

// Takes the byte count from the string itself, so the text is not cut at an embedded zero byte;
// each byte becomes the character with the same code (0 to 255).
QString FromLatin1(const std::string& text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Tag texts are 8-bit, as ID3v1 and the settop keep them.
std::string ToLatin1(const QString& text) {
    // Characters that Latin-1 cannot hold do not survive the round trip: Qt puts a replacement
    // byte in their place, so a typed "é" keeps its value but a CJK character does not.
    return text.toLatin1().toStdString();
}

// One row per text control: the getter copies a member into the control and the setter copies the
// control's text back into the member. Both are plain function pointers, so each row's lambdas
// capture nothing and reach the window through the reference passed in.
struct TextBinding {
    int id;
    // A positive limit makes SetTextLimits give the field a validator and makes UpdateData(true)
    // reject a longer text.
    int maxChars; // 0: no limit
    QString (*get)(const CDownloaderDlg&);
    void (*set)(CDownloaderDlg&, const QString&);
};

// In the order the texts are read back: a field after a too-long one keeps its old value.
static constexpr std::array<TextBinding, 23> kTextBindings = {{
    {IDC_TITLE, 30, [](const CDownloaderDlg& d) { return FromLatin1(d.m_state.title); },
     [](CDownloaderDlg& d, const QString& t) { d.m_state.title = ToLatin1(t); }},
    {IDC_ARTIST, 30, [](const CDownloaderDlg& d) { return FromLatin1(d.m_state.artist); },
     [](CDownloaderDlg& d, const QString& t) { d.m_state.artist = ToLatin1(t); }},
    {IDC_ALBUM, 30, [](const CDownloaderDlg& d) { return FromLatin1(d.m_state.album); },
     [](CDownloaderDlg& d, const QString& t) { d.m_state.album = ToLatin1(t); }},
    {IDC_YEAR, 4, [](const CDownloaderDlg& d) { return FromLatin1(d.m_state.year); },
     [](CDownloaderDlg& d, const QString& t) { d.m_state.year = ToLatin1(t); }},
    {IDC_COMMENT, 30, [](const CDownloaderDlg& d) { return FromLatin1(d.m_state.comment); },
     [](CDownloaderDlg& d, const QString& t) { d.m_state.comment = ToLatin1(t); }},
    {IDC_STATUS, 0, [](const CDownloaderDlg& d) { return d.m_strStatus; },
     [](CDownloaderDlg& d, const QString& t) { d.m_strStatus = t; }},
    {IDC_COUNTER, 0, [](const CDownloaderDlg& d) { return d.m_strCounter; },
     [](CDownloaderDlg& d, const QString& t) { d.m_strCounter = t; }},
    {IDC_INFO_SIZE, 0, [](const CDownloaderDlg& d) { return d.m_strInfo[0]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_strInfo[0] = t; }},
    {IDC_INFO_LENGTH, 0, [](const CDownloaderDlg& d) { return d.m_strInfo[1]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_strInfo[1] = t; }},
    {IDC_INFO_BITRATE, 0, [](const CDownloaderDlg& d) { return d.m_strInfo[2]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_strInfo[2] = t; }},
    {IDC_INFO_SAMPLING, 0, [](const CDownloaderDlg& d) { return d.m_strInfo[3]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_strInfo[3] = t; }},
    {IDC_PRINT_SIZE, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.printSize; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.printSize = t; }},
    {IDC_SCAN_SIZE, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.scanSize; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.scanSize = t; }},
    {IDC_LOOP_SIZE, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.loopSize; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.loopSize = t; }},
    {IDC_LOOP_REPEAT, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.repeat; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.repeat = t; }},
    {IDC_KEY_PRESSED, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.keyPressed; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.keyPressed = t; }},
    {IDC_LOOP_PASSED, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.passed; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.passed = t; }},
    {IDC_LOOP_FAILED, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.failed; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.failed = t; }},
    {IDC_LOOP_COMPARED, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.compared; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.compared = t; }},
    // The eight figures of the print and scan tests follow in their own loop.
    {IDC_PRINT_FIGURE + 0, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.figures[0]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.figures[0] = t; }},
    {IDC_PRINT_FIGURE + 1, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.figures[1]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.figures[1] = t; }},
    {IDC_PRINT_FIGURE + 2, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.figures[2]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.figures[2] = t; }},
    {IDC_PRINT_FIGURE + 3, 0, [](const CDownloaderDlg& d) { return d.m_testTexts.figures[3]; },
     [](CDownloaderDlg& d, const QString& t) { d.m_testTexts.figures[3] = t; }},
}};

// The scan test's four figures (1010..1013) follow the print test's in m_testTexts.figures.
constexpr int kScanFigures = 4;

} // namespace

// The widget kinds are tried in a fixed order and the first match wins. An id with no control, or
// a widget of any other kind, gives an empty text.
QString CDownloaderDlg::ControlText(int id) const {
    const QWidget* widget = control(id);
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* path = qobject_cast<const CPathLabel*>(widget))
        return path->GetWindowText();
    if (const auto* bar = qobject_cast<const CTextProgressCtrl*>(widget))
        return bar->GetWindowText();
    return QString();
}

// Mirrors ControlText branch for branch; an id with no control, or a widget of an unlisted kind,
// is left untouched.
void CDownloaderDlg::SetControlText(int id, const QString& text) {
    QWidget* widget = control(id);
    // The comparison matters because UpdateData(false) rewrites every field on each status tick.
    // QLineEdit::setText resets the cursor and undo history, so an unconditional call would move
    // the cursor while the user types.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Only typing is limited; a text set here may be longer, as with an edit control.
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Sets only the edit text. UpdateData(true) then maps that text back to an item with
        // findText.
        combo->setEditText(text);
    } else if (auto* path = qobject_cast<CPathLabel*>(widget)) {
        path->SetWindowText(text);
    } else if (auto* bar = qobject_cast<CTextProgressCtrl*>(widget)) {
        bar->SetWindowText(text);
    }
}

// Only the five tag fields have a positive limit. The last argument flags the year field for the
// validator, and the validator is parented to its field, so it goes with the field.
void CDownloaderDlg::SetTextLimits() {
    for (const TextBinding& binding : kTextBindings) {
        if (binding.maxChars == 0)
            continue;
        if (auto* edit = controlAs<QLineEdit>(binding.id))
            edit->setValidator(
                new CTextLimitValidator(binding.maxChars, binding.id == IDC_YEAR, edit));
    }
}

// With false, every member is pushed into its control and the call always succeeds. With true, the
// controls are read into the members, and false is returned when a limited field is too long.
bool CDownloaderDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        for (const TextBinding& binding : kTextBindings)
            SetControlText(binding.id, binding.get(*this));
        // The scan figures use a separate id run starting at IDC_SCAN_FIGURE, so they sit in slots
        // 4 to 7 of the same array as the print figures.
        for (int i = 0; i < kScanFigures; ++i)
            SetControlText(IDC_SCAN_FIGURE + i, m_testTexts.figures[4 + i]);
        for (int i = 0; i < 4; ++i)
            controlAs<QCheckBox>(IDC_LED_D1 + i)->setChecked(m_testTexts.leds[i]);
        return true;
    }

    // The choices the jobs read. A typed target or genre that matches no item selects none.
    const auto* target = controlAs<QComboBox>(IDC_TARGET);
    // findText gives -1 when the typed text matches no item. For example, a target typed by hand
    // that equals no list entry stores -1.
    m_state.targetIndex = target->findText(target->currentText(), Qt::MatchExactly);
    const auto* genre = controlAs<QComboBox>(IDC_GENRE);
    m_state.genreRow = genre->findText(genre->currentText(), Qt::MatchExactly);
    m_state.paddingChecked = controlAs<QRadioButton>(IDC_PADDING)->isChecked();
    m_state.backgroundChecked = controlAs<QRadioButton>(IDC_BACKGROUND)->isChecked();
    for (int i = 0; i < 4; ++i)
        m_testTexts.leds[i] = controlAs<QCheckBox>(IDC_LED_D1 + i)->isChecked();

    // The rows are stored before the length check. A 31-character title is therefore already in
    // the member when false is returned. The fields after it in the table, and the scan figures
    // read below, keep their previous values.
    for (const TextBinding& binding : kTextBindings) {
        const QString text = ControlText(binding.id);
        binding.set(*this, text);
        if (binding.maxChars > 0 && text.size() > binding.maxChars) {
            // The status tick reads back every 500 ms: one box at a time, not a pile of them.
            if (!m_bLimitMessageOpen) {
                // MessageBox runs its own event loop, so the status timer can call
                // UpdateData(true) again while the box is open. With the flag set, such a nested
                // call still returns false but opens no second box.
                m_bLimitMessageOpen = true;
                MessageBox(QStringLiteral("Please enter no more than %1 characters.")
                               .arg(binding.maxChars));
                m_bLimitMessageOpen = false;
                // Focus goes back to the offending field once the box is closed, so the user can
                // shorten the text there.
                if (QWidget* field = control(binding.id))
                    field->setFocus();
            }
            return false;
        }
    }
    // Reached only when every limited field fits. Only the scan figures are read here; the print
    // figures were already read through the table.
    for (int i = 0; i < kScanFigures; ++i)
        m_testTexts.figures[4 + i] = ControlText(IDC_SCAN_FIGURE + i);
    return true;
}

} // namespace revazavu
