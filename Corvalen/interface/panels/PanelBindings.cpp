#include "interface/panels/PanelBindings.h"

#include "interface/Binding.h"
#include "interface/PlainText.h"
#include "interface/Style.h"

#include <QtGui/QIntValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QLocale>
#include <QtCore/QPointer>

#include <algorithm>

namespace Corvalen::Panels {

namespace {

QWidget* row(QWidget* parent, QHBoxLayout*& layout) {
    auto* box = new QWidget(parent);
    layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    return box;
}

std::string letters(std::int64_t number) {
    std::string text;
    for (number = std::max<std::int64_t>(number, 1); number > 0; number = (number - 1) / 26)
        text.insert(text.begin(), char('A' + (number - 1) % 26));
    return text;
}

// The letters of the columns in ascending order, a run of neighbours as its first and last.
std::string columnSummary(const std::set<std::int64_t>& columns) {
    std::string text;
    for (auto it = columns.begin(); it != columns.end();) {
        auto last = it;
        while (std::next(last) != columns.end() && *std::next(last) == *last + 1) ++last;
        text += (text.empty() ? "" : ", ") + letters(*it) + (last != it ? "-" + letters(*last) : "");
        it = std::next(last);
    }
    return text;
}

} // namespace

QCheckBox* check(AppModel& model, const QString& title, Bound<bool> value, const QString& id, QWidget* parent) {
    auto* box = new QCheckBox(mnemonicFree(title), parent);
    box->setObjectName(QStringLiteral("opt.") + id);
    box->setAccessibleName(title);
    QObject::connect(box, &QCheckBox::clicked, box, [set = value.set](bool on) { set(on); });
    renderOn(model, box, {}, [box, get = value.get] { showChecked(box, get()); });
    return box;
}

QWidget* numberField(AppModel& model, const QString& title, Bound<std::int64_t> value, std::int64_t lowest,
                     std::int64_t highest, const QString& id, QWidget* parent) {
    QHBoxLayout* layout = nullptr;
    QWidget* box = row(parent, layout);
    auto* label = plainLabel(title, box);
    auto* field = new QLineEdit(box);
    auto* stepper = new QSpinBox(box);
    field->setObjectName(QStringLiteral("opt.") + id);
    field->setAccessibleName(title);
    field->setFixedWidth(90);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stepper->setObjectName(QStringLiteral("opt.") + id + QStringLiteral(".stepper"));
    stepper->setAccessibleName(title + QStringLiteral(" stepper"));
    stepper->setRange(int(lowest), int(highest));
    stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    stepper->setFixedWidth(18);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(stepper);
    layout->addStretch(1);

    // A value outside the range is pulled to the nearer bound by a second write.
    const auto store = [set = value.set, lowest, highest](std::int64_t number) {
        set(number);
        const auto kept = std::clamp(number, lowest, highest);
        if (kept != number) set(kept);
    };
    QObject::connect(field, &QLineEdit::textEdited, field, [store](const QString& text) {
        bool ok = false;
        const qlonglong number = QLocale().toLongLong(text.trimmed(), &ok);
        if (ok) store(number);
    });
    QObject::connect(stepper, &QSpinBox::valueChanged, stepper, [store](int number) { store(number); });
    renderOn(model, box, {}, [field, stepper, get = value.get] {
        const std::int64_t number = get();
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Text the user is typing that already reads as the value stays as typed.
        bool ok = false;
        if (!(field->hasFocus() && QLocale().toLongLong(field->text().trimmed(), &ok) == number && ok))
            showText(field, locale.toString(qlonglong(number)));
        showValue(stepper, int(std::clamp<std::int64_t>(number, stepper->minimum(), stepper->maximum())));
    });
    return box;
}

QWidget* sheetPopUp(AppModel& model, std::function<std::vector<std::string>()> names,
                    Bound<std::optional<std::string>> selection, const QString& firstLabel, const QString& id,
                    QWidget* parent) {
    QHBoxLayout* layout = nullptr;
    QWidget* box = row(parent, layout);
    auto* combo = new QComboBox(box);
    auto* label = plainLabel(QStringLiteral("Sheet"), box);
    label->setBuddy(combo);
    combo->setObjectName(QStringLiteral("opt.") + id);
    combo->setAccessibleName(QStringLiteral("Sheet"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(label);
    layout->addWidget(combo, 1);
    auto shown = std::make_shared<std::vector<std::string>>();
    QObject::connect(combo, &QComboBox::activated, combo, [shown, set = selection.set](int index) {
        if (index == 0) set(std::nullopt);
        else if (index > 0 && std::size_t(index) <= shown->size()) set((*shown)[std::size_t(index - 1)]);
    });
    renderOn(model, box, {}, [combo, shown, firstLabel, names = std::move(names), get = selection.get] {
        auto list = names();
        if (list != *shown || combo->count() == 0) {
            *shown = std::move(list);
            const QSignalBlocker block(combo);
            combo->clear();
            combo->addItem(firstLabel);
            for (const auto& name : *shown) combo->addItem(qText(name));
        }
        const auto chosen = get();
        int index = 0;
        if (chosen) {
            const auto found = std::find(shown->begin(), shown->end(), *chosen);
            index = found == shown->end() ? -1 : int(found - shown->begin()) + 1;
        }
        showCurrentIndex(combo, index);
    });
    return box;
}

QWidget* columnPopUp(AppModel& model, Bound<std::int64_t> selection, const QString& id, QWidget* parent) {
    QHBoxLayout* layout = nullptr;
    QWidget* box = row(parent, layout);
    auto* combo = new QComboBox(box);
    auto* label = plainLabel(QStringLiteral("Column"), box);
    label->setBuddy(combo);
    combo->setObjectName(QStringLiteral("opt.") + id);
    combo->setAccessibleName(QStringLiteral("Column"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(label);
    layout->addWidget(combo, 1);
    auto shown = std::make_shared<std::vector<ColumnInfo>>();
    QObject::connect(combo, &QComboBox::activated, combo, [shown, set = selection.set](int index) {
        if (index == 0) set(0);
        else if (index > 0 && std::size_t(index) <= shown->size()) set((*shown)[std::size_t(index - 1)].index);
    });
    renderOn(model, box, {}, [&model, combo, shown, get = selection.get] {
        if (model.columns() != *shown || combo->count() == 0) {
            *shown = model.columns();
            const QSignalBlocker block(combo);
            combo->clear();
            combo->addItem(QStringLiteral("Choose a column"));
            for (const auto& column : *shown) combo->addItem(qText(column.label()));
        }
        const auto chosen = get();
        int index = chosen == 0 ? 0 : -1;
        for (std::size_t i = 0; i < shown->size() && index < 0; ++i)
            if ((*shown)[i].index == chosen) index = int(i) + 1;
        showCurrentIndex(combo, index);
    });
    return box;
}

QWidget* columnPicker(AppModel& model, Bound<std::set<std::int64_t>> selection, const QString& id, int maxHeight,
                      QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    QHBoxLayout* header = nullptr;
    rows->addWidget(row(box, header));
    auto* summary = plainLabel(QString(), box);
    summary->setObjectName(QStringLiteral("opt.") + id + QStringLiteral(".summary"));
    applyTone(summary, Tone::secondary);
    auto* none = new QPushButton(QStringLiteral("None"), box);
    none->setObjectName(QStringLiteral("opt.") + id + QStringLiteral(".none"));
    header->addWidget(summary);
    header->addStretch(1);
    header->addWidget(none);
    auto* empty = hint(QStringLiteral("Add a workbook to pick columns from its header row."), box);
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("opt.") + id + QStringLiteral(".list"));
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(maxHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    rows->addWidget(empty);
    rows->addWidget(scroll);
    QObject::connect(none, &QPushButton::clicked, none, [set = selection.set] { set({}); });

    auto shown = std::make_shared<std::vector<ColumnInfo>>();
    auto boxes = std::make_shared<std::vector<QPointer<QCheckBox>>>();
    renderOn(model, box, {}, [&model, id, summary, empty, scroll, shown, boxes, get = selection.get,
                              set = selection.set] {
        if (model.columns() != *shown || !scroll->widget()) {
            *shown = model.columns();
            auto* list = new QWidget;
            auto* listRows = new QVBoxLayout(list);
            listRows->setContentsMargins(0, 0, 0, 0);
            listRows->setSpacing(2);
            boxes->clear();
            for (const auto& column : *shown) {
                const QString label = qText(column.label());
                auto* toggle = new QCheckBox(mnemonicFree(label), list);
                toggle->setObjectName(QStringLiteral("opt.") + id + QLatin1Char('.') + qText(column.letters()));
                toggle->setAccessibleName(QStringLiteral("Column ") + label);
                QObject::connect(toggle, &QCheckBox::clicked, toggle, [get, set, index = column.index](bool on) {
                    auto chosen = get();
                    if (on) chosen.insert(index);
                    else chosen.erase(index);
                    set(std::move(chosen));
                });
                listRows->addWidget(toggle);
                boxes->push_back(toggle);
            }
            listRows->addStretch(1);
            scroll->setWidget(list);
        }
        const auto chosen = get();
        for (std::size_t i = 0; i < shown->size(); ++i)
            if ((*boxes)[i]) showChecked((*boxes)[i], chosen.count((*shown)[i].index) > 0);
        summary->setText(chosen.empty() ? QStringLiteral("None chosen")
                                        : qText(columnSummary(chosen)));
        empty->setVisible(shown->empty());
        scroll->setVisible(!shown->empty());
    });
    return box;
}

QWidget* sheetFilter(AppModel& model, std::function<std::vector<SheetGroup>()> groups,
                     Bound<std::set<std::string>> excluded, bool perFile, int maxHeight, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    QHBoxLayout* header = nullptr;
    rows->addWidget(row(box, header));
    auto* count = plainLabel(QString(), box);
    count->setObjectName(QStringLiteral("opt.sheets.count"));
    applyTone(count, Tone::secondary);
    auto* all = new QPushButton(QStringLiteral("All"), box);
    all->setObjectName(QStringLiteral("opt.sheets.all"));
    auto* none = new QPushButton(QStringLiteral("None"), box);
    none->setObjectName(QStringLiteral("opt.sheets.none"));
    header->addWidget(count);
    header->addStretch(1);
    header->addWidget(all);
    header->addWidget(none);
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("opt.sheets.list"));
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(maxHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    rows->addWidget(scroll);

    const auto keyOf = [perFile](const std::string& file, const std::string& sheet) {
        return perFile ? excludedSheetKey(file, sheet) : sheet;
    };
    auto shown = std::make_shared<std::vector<SheetGroup>>();
    auto boxes = std::make_shared<std::vector<std::pair<std::string, QPointer<QCheckBox>>>>();
    QObject::connect(all, &QPushButton::clicked, all, [set = excluded.set] { set({}); });
    QObject::connect(none, &QPushButton::clicked, none, [boxes, set = excluded.set] {
        std::set<std::string> keys;
        for (const auto& entry : *boxes) keys.insert(entry.first);
        set(std::move(keys));
    });
    renderOn(model, box, {}, [=, groups = std::move(groups), get = excluded.get, set = excluded.set] {
        auto current = groups();
        const bool same = current.size() == shown->size() &&
                          std::equal(current.begin(), current.end(), shown->begin(), [](const auto& a, const auto& b) {
                              return a.file == b.file && a.sheets == b.sheets;
                          });
        if (!same || !scroll->widget()) {
            *shown = std::move(current);
            auto* list = new QWidget;
            auto* listRows = new QVBoxLayout(list);
            listRows->setContentsMargins(0, 0, 0, 0);
            listRows->setSpacing(2);
            boxes->clear();
            for (const auto& group : *shown) {
                const QString file = qText(group.file);
                if (perFile) {
                    auto* name = plainLabel(file, list);
                    QFont font = textFont(TextStyle::caption);
                    font.setBold(true);
                    name->setFont(font);
                    applyTone(name, Tone::secondary);
                    listRows->addSpacing(4);
                    listRows->addWidget(name);
                }
                for (const auto& sheet : group.sheets) {
                    const QString name = qText(sheet);
                    auto* toggle = new QCheckBox(mnemonicFree(name), list);
                    toggle->setObjectName(QStringLiteral("opt.sheet.") +
                                          (perFile ? file + QLatin1Char('.') + name : name));
                    toggle->setAccessibleName(perFile ? name + QStringLiteral(" in ") + file : name);
                    const std::string key = keyOf(group.file, sheet);
                    QObject::connect(toggle, &QCheckBox::clicked, toggle, [get, set, key](bool on) {
                        auto keys = get();
                        if (on) keys.erase(key);
                        else keys.insert(key);
                        set(std::move(keys));
                    });
                    listRows->addWidget(toggle);
                    boxes->emplace_back(key, toggle);
                }
            }
            listRows->addStretch(1);
            scroll->setWidget(list);
        }
        const auto keys = get();
        std::size_t included = 0;
        for (const auto& [key, toggle] : *boxes) {
            const bool on = keys.count(key) == 0;
            if (on) ++included;
            if (toggle) showChecked(toggle, on);
        }
        count->setText(QStringLiteral("%1 of %2 sheets included").arg(included).arg(boxes->size()));
    });
    return box;
}

QWidget* hint(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    applyTextStyle(label, TextStyle::callout);
    applyTone(label, Tone::secondary);
    return label;
}

QWidget* panelBox(const QString& title, QWidget* content, QWidget* parent) {
    auto* box = new QGroupBox(mnemonicFree(title), parent);
    QFont font = textFont(TextStyle::headline);
    box->setFont(font);
    content->setFont(QApplication::font());
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(rows->contentsMargins().left(), 2, rows->contentsMargins().right(), 2);
    content->setParent(box);
    rows->addWidget(content);
    if (auto* layout = content->layout()) layout->setSpacing(8);
    return box;
}

std::vector<SheetGroup> allSheetsGroup(const AppModel& model) { return {SheetGroup{std::string(), model.allSheetNames()}}; }

} // namespace Corvalen::Panels
