#pragma once
// What screen readers learn of the two widgets that draw their own text: the progress bar is a
// progress bar with its value, range and the text it shows; the path line is a text whose
// value is the whole path, not the shortened one drawn. Each widget tells of its changes.
//
// Names come as for any widget: its accessible name, else the caption whose buddy it is.

class QWidget;

namespace revazavu {

// Makes Qt's accessibility ask this module for the two widgets; once per process is enough,
// and every widget's constructor calls it.
void InstallWidgetAccessibility();

// The shown text changed (the description and the value text follow it); a progress bar
// tells its value as well.
void NotifyAccessibleText(QWidget* widget);
// A progress bar's position changed.
void NotifyAccessibleValue(QWidget* widget, int value);

} // namespace revazavu
