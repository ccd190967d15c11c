#pragma once
// Makes the widget for one control of the dialog template and places it in its parent. A
// caption, radio button or check box grows where its text would not fit at the desktop font.

#include "app/ControlTemplate.h"
#include "app/DialogUnits.h"

class QWidget;

namespace revazavu {

// The widget is a child of `parent` at the template's rectangle in pixels; a combo box keeps its
// own height (the template's height is that of its dropped list). Its object name is
// "control<id>". Radio buttons are not grouped here (the window groups them).
QWidget* CreateControl(const ControlTemplate& entry, const DialogUnits& units, QWidget* parent);

} // namespace revazavu
