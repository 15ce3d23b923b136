#pragma once
// The standard controls the option panels build themselves (the shared ones come from the
// controls folder): radio groups, labelled pop-ups, text fields, dividers, headings, coloured
// message lines and the containers of a step's rows. Each renders a value without telling anybody
// and reports only what the user did.
#include "interface/Style.h"

#include <QtWidgets/QWidget>

#include <QtCore/QString>
#include <QtCore/QStringList>

class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;

namespace Corvalen::Panels {

// One radio button per choice, in order, inside a container named `id`.
class RadioGroup final : public QWidget {
    Q_OBJECT

public:
    // `label` is shown above the choices only when `labelVisible`.
    RadioGroup(const QString& id, const QString& label, bool labelVisible, const QString& accessibleLabel,
               const QStringList& choices, QWidget* parent = nullptr);
    void showChoice(int index);

Q_SIGNALS:
    void chosen(int index);

private:
    QButtonGroup* group_;
};

// A pop-up with a visible label on its left; the pop-up carries the identifier.
class Picker final : public QWidget {
    Q_OBJECT

public:
    Picker(const QString& id, const QString& label, const QString& accessibleLabel, QWidget* parent = nullptr);
    // Replaces the entries when they differ; the current entry is set by `showIndex` afterwards.
    void setEntries(const QStringList& entries);
    // -1 shows no entry.
    void showIndex(int index);
    QComboBox* comboBox() const { return combo_; }

Q_SIGNALS:
    void chosen(int index);

private:
    QComboBox* combo_;
};

// A single-line field with a placeholder that reports every keystroke.
class TextField final : public QWidget {
    Q_OBJECT

public:
    TextField(const QString& id, const QString& placeholder, const QString& accessibleLabel, QWidget* parent = nullptr);
    // Leaves the field alone when it already shows the text, so typing keeps its cursor.
    void showText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    QLineEdit* lineEdit() const { return edit_; }

Q_SIGNALS:
    void edited(const QString& text);

private:
    QLineEdit* edit_;
};

// A wrapping plain-text line in the callout style and a tone; `symbol` names the icon shown before
// it ("key", "exclamationmark.triangle.fill").
class MessageLine final : public QWidget {
    Q_OBJECT

public:
    MessageLine(const QString& id, const QString& text, Tone tone, const QString& symbol = {},
                QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

QWidget* divider(QWidget* parent = nullptr);
// A line of text in the subheadline font, bold, marked as a heading.
QLabel* heading(const QString& text, QWidget* parent = nullptr);
// A container of rows stacked 8 points apart, shown and hidden as one.
QWidget* section(QBoxLayout*& rows, QWidget* parent);
// A container whose rows are inset 20 points on the leading edge (the shared `Indent`).
QWidget* indented(QBoxLayout*& rows, QWidget* parent, int spacing = 8);

} // namespace Corvalen::Panels
