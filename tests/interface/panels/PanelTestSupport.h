#pragma once
// Helpers of the option panels' tests: workbooks in the model without files on disk, acting on a
// control the way the user does, and the settings and engine options of a tool written out.
#include "ViewTestSupport.h"

#include "interface/panels/OptionsPanel.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Failures print texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace Corvalen::Testing {

struct Workbook {
    std::string name;
    std::vector<std::string> sheets;
    std::vector<std::string> hiddenSheets = {};
    std::vector<std::string> chartSheets = {};
    std::string folder = "in";
};

// The workbooks become the model's files, each with an inspection listing its sheets.
inline void addWorkbooks(AppModel& model, const std::filesystem::path& root, const std::vector<Workbook>& books) {
    std::vector<std::filesystem::path> files;
    Inspections inspections;
    for (const auto& book : books) {
        const auto path = root / book.folder / book.name;
        files.push_back(path);
        WorkbookInspection inspection;
        inspection.file = book.name;
        for (const auto& sheet : book.sheets) inspection.sheets.push_back({sheet, "visible", true, {}, {}});
        for (const auto& sheet : book.hiddenSheets) inspection.sheets.push_back({sheet, "hidden", true, {}, {}});
        for (const auto& sheet : book.chartSheets) inspection.sheets.push_back({sheet, "visible", false, {}, {}});
        inspections[path] = inspection;
    }
    model.setFiles(files);
    model.setInspections(inspections);
}

// The header row the model reads from any file: what the test gives it, never a file's.
class HeaderRow {
public:
    std::vector<ColumnInfo> get() const {
        std::lock_guard g(lock_);
        return columns_;
    }
    void set(std::vector<ColumnInfo> columns) {
        std::lock_guard g(lock_);
        columns_ = std::move(columns);
    }

private:
    mutable std::mutex lock_;
    std::vector<ColumnInfo> columns_;
};

// A model whose header columns come from `header`; its previews run as usual and fail on the
// files that are not there, which the panels never read.
class PanelFixture : public ViewFixture {
protected:
    std::shared_ptr<HeaderRow> header = std::make_shared<HeaderRow>();

    void SetUp() override {
        ViewFixture::SetUp();
        instance() = this;
    }
    void TearDown() override {
        instance() = nullptr;
        ViewFixture::TearDown();
    }

    AppModel& make() {
        if (model) {
            // A model's reads of an earlier case must not outlive it.
            model.reset();
            QCoreApplication::processEvents();
        }
        ModelServices s = services();
        s.previews.headerColumns = [header = header](auto&&...) { return header->get(); };
        s.previews.compareColumns = [](auto&&...) { return std::optional<std::int64_t>(); };
        model = std::make_unique<AppModel>(std::move(s));
        return *model;
    }

public:
    std::shared_ptr<HeaderRow> headerRow() const { return header; }
    static PanelFixture*& instance() {
        static PanelFixture* fixture = nullptr;
        return fixture;
    }
    // The model reads these columns from now on, and publishes them.
    void setHeader(AppModel& m, std::vector<ColumnInfo> columns) {
        header->set(columns);
        m.setColumns(columns);
        // A read already under way may still publish the earlier list.
        pump(20);
        if (m.columns() != columns) m.setColumns(columns);
    }
};

// A case's preparation of the model that changes nothing.
inline void none(AppModel&) {}

// Waits until the model has read the test's header row after a change of tool or settings.
inline void awaitHeader(AppModel& m) {
    const auto expected = PanelFixture::instance()->headerRow()->get();
    EXPECT_TRUE(waitFor([&] { return m.columns() == expected; }, 2000));
}

inline void setHeader(AppModel& m, std::vector<ColumnInfo> columns) {
    PanelFixture::instance()->setHeader(m, std::move(columns));
}

// A panel of the selected tool, shown off screen.
struct ShownPanel {
    std::unique_ptr<QWidget> widget;
    QWidget& operator*() const { return *widget; }
    QWidget* operator->() const { return widget.get(); }
    QWidget* get() const { return widget.get(); }
};

inline ShownPanel showPanel(AppModel& model, Tool tool) {
    model.setSelection(tool);
    ShownPanel panel{std::unique_ptr<QWidget>(optionsPanel(model, tool))};
    panel.widget->resize(560, 900);
    panel.widget->show();
    QCoreApplication::processEvents();
    return panel;
}

// Whether the control takes part in the layout: it and every container up to the panel are shown.
// A failure when there is no such control.
inline bool shown(const QWidget& panel, const QString& id) {
    auto* widget = child(panel, id);
    return widget && widget->isVisibleTo(&panel);
}

inline void click(const QWidget& panel, const QString& id) {
    auto* button = child<QAbstractButton>(panel, id);
    ASSERT_TRUE(button) << id.toStdString();
    ASSERT_TRUE(button->isVisibleTo(&panel)) << id.toStdString() << " is hidden";
    ASSERT_TRUE(button->isEnabled()) << id.toStdString() << " is disabled";
    button->click();
    // Views a click adds to a shown layout are shown on the next turn of the event loop.
    QCoreApplication::processEvents();
}

// The radio button of a group that shows this text.
inline void chooseRadio(const QWidget& panel, const QString& id, const QString& choice) {
    auto* group = child(panel, id);
    ASSERT_TRUE(group) << id.toStdString();
    for (auto* button : group->findChildren<QAbstractButton*>())
        if (button->accessibleName() == choice) {
            ASSERT_TRUE(button->isVisibleTo(&panel)) << id.toStdString() << " is hidden";
            button->click();
            return;
        }
    ADD_FAILURE() << "no choice \"" << choice.toStdString() << "\" in " << id.toStdString();
}

inline QStringList items(const QWidget& panel, const QString& id) {
    QStringList texts;
    if (auto* box = child<QComboBox>(panel, id))
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

inline QString current(const QWidget& panel, const QString& id) {
    auto* box = child<QComboBox>(panel, id);
    return box ? box->currentText() : QString();
}

// Chooses the entry with this text as the user does: the pop-up's activation.
inline void choose(const QWidget& panel, const QString& id, const QString& entry) {
    auto* box = child<QComboBox>(panel, id);
    ASSERT_TRUE(box) << id.toStdString();
    ASSERT_TRUE(box->isVisibleTo(&panel)) << id.toStdString() << " is hidden";
    const int index = box->findText(entry, Qt::MatchExactly);
    ASSERT_GE(index, 0) << "no entry \"" << entry.toStdString() << "\" in " << id.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

inline void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// Replaces the field's text as typing does (one edit per character), then presses Return.
inline void type(const QWidget& panel, const QString& id, const QString& text) {
    auto* field = child<QLineEdit>(panel, id);
    ASSERT_TRUE(field) << id.toStdString();
    ASSERT_TRUE(field->isVisibleTo(&panel)) << id.toStdString() << " is hidden";
    field->setFocus();
    field->selectAll();
    if (text.isEmpty()) pressKey(field, Qt::Key_Backspace);
    for (const QChar c : text) field->insert(QString(c));
    pressKey(field, Qt::Key_Return);
}

inline QString fieldText(const QWidget& panel, const QString& id) {
    auto* field = child<QLineEdit>(panel, id);
    return field ? field->text() : QString();
}

inline QString labelText(const QWidget& panel, const QString& id) {
    auto* label = child<QLabel>(panel, id);
    return label ? label->text() : QString();
}

inline bool checked(const QWidget& panel, const QString& id) {
    auto* button = child<QAbstractButton>(panel, id);
    return button && button->isChecked();
}

// The texts of the shown labels (hints, headings, messages) below the panel, in any order; an
// elided label counts with its whole text.
inline QStringList shownTexts(const QWidget& panel) {
    QStringList texts;
    for (auto* label : panel.findChildren<QLabel*>()) {
        const QVariant full = label->property("fullText");
        const QString text = full.isValid() ? full.toString() : label->text();
        if (label->isVisibleTo(&panel) && !text.isEmpty()) texts << text;
    }
    return texts;
}

// Whether a widget with the identifier is there and shown; a control that exists only while its
// group is open may be missing.
inline bool present(const QWidget& panel, const QString& id) {
    for (auto* widget : panel.findChildren<QWidget*>(id))
        if (widget->isVisibleTo(&panel)) return true;
    return false;
}

// What a button shows once "&&" is read as one ampersand; a lone "&" would be a mnemonic.
inline QString buttonShows(const QAbstractButton& button, bool* loneAmpersand = nullptr) {
    const QVariant full = button.property("fullText");
    QString text = full.isValid() ? full.toString() : button.text();
    if (full.isValid()) return text;
    QString shown;
    bool lone = false;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) ++i;
            else lone = true;
        }
        shown += text[i];
    }
    if (loneAmpersand) *loneAmpersand = lone;
    return shown;
}

} // namespace Corvalen::Testing
