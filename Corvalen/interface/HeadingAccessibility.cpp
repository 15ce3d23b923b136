/*
 * Gives labels with the property "heading" the Heading accessible role. A factory registered with
 * Qt's accessibility system wraps such labels in HeadingLabel; every other object falls through to
 * Qt's own interfaces.
 */
#include "interface/HeadingAccessibility.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QLabel>

namespace Corvalen {

namespace {

class HeadingLabel : public QAccessibleWidget {
public:
    explicit HeadingLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        // Without an explicit accessible name, the label's visible text is reported as the name.
        if (t == QAccessible::Name && own.isEmpty()) return static_cast<QLabel*>(widget())->text();
        return own;
    }
};

QAccessibleInterface* headingFactory(const QString& /*className*/, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property("heading").toBool()) return new HeadingLabel(label);
    // Null lets Qt try its other factories and its built-in interfaces.
    return nullptr;
}

} // namespace

void installHeadingAccessibility() {
    // A function-local static runs its initializer once, so repeated calls never register the
    // factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
}

} // namespace Corvalen
