/*
 * Exposes CTextProgressCtrl and CPathLabel to assistive technology. One factory, installed once,
 * builds an accessible interface for either class. The notify functions send change events only
 * while accessibility is active. The progress interface reads the bar's displayed text, position
 * and range, and the label's reads its full, unshortened text.
 */
#include "widgets/WidgetAccessibility.h"

#include "widgets/CPathLabel.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAccessibleWidget>

namespace revazavu {
namespace {

class TextProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TextProgressAccessible(CTextProgressCtrl* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // Requests for the value interface are answered with this object, so a screen reader gets the
    // position and range.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        // " " is how the program blanks a bar: nothing to read.
        const QString shown = bar()->ShowText() ? bar()->DisplayedText().trimmed() : QString();
        switch (kind) {
        case QAccessible::Value:
            return shown;
        case QAccessible::Description: {
            const QString own = QAccessibleWidget::text(kind);
            // A description set on the widget wins; otherwise the shown text stands in.
            return own.isEmpty() ? shown : own;
        }
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QVariant currentValue() const override { return bar()->GetPos(); }
    // The program moves the bar; a screen reader only reads it.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return bar()->Upper(); }
    QVariant minimumValue() const override { return bar()->Lower(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    // The static cast holds because Factory builds this interface only for a CTextProgressCtrl.
    CTextProgressCtrl* bar() const { return static_cast<CTextProgressCtrl*>(widget()); }
};

class PathLabelAccessible : public QAccessibleWidget {
public:
    explicit PathLabelAccessible(CPathLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const QString path = static_cast<CPathLabel*>(widget())->GetWindowText();
        switch (kind) {
        case QAccessible::Value:
            return path;
        case QAccessible::Description: {
            const QString own = QAccessibleWidget::text(kind);
            // Both the value and the fallback description are the whole stored path, never the
            // shortened lines.
            return own.isEmpty() ? path : own;
        }
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* bar = qobject_cast<CTextProgressCtrl*>(object))
        return new TextProgressAccessible(bar);
    if (auto* label = qobject_cast<CPathLabel*>(object))
        return new PathLabelAccessible(label);
    // Other objects get no interface from this factory.
    return nullptr;
}

} // namespace

void InstallWidgetAccessibility() {
    // The static's initializer runs once, so the calls from every widget constructor install the
    // factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

void NotifyAccessibleText(QWidget* widget) {
    // Without a screen reader nothing is built or sent.
    if (!QAccessible::isActive())
        return;
    // The event is sent as DescriptionChanged because both classes' Description texts fall back to
    // the widget's text.
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleValue(QWidget* widget, int value) {
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace revazavu
