#pragma once
// The main window's tests: a real model on the fakes of adding files (fake inspector, open panels),
// real files in a scratch folder, and helpers to add them and wait until the model is settled.
#include "FilesFixture.h"
#include "ViewTestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

// QString in test messages as its text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace Corvalen::Testing {

class WindowFixture : public FilesFixture {
protected:
    // Real files in the scratch input folder, one per name.
    std::vector<std::filesystem::path> files(std::initializer_list<std::string> names) {
        std::vector<std::filesystem::path> made;
        for (const auto& name : names) made.push_back(input(name));
        return made;
    }

    // Adds the files through the model and waits until the walk is merged and every workbook
    // inspected.
    void addFiles(AppModel& m, std::vector<std::filesystem::path> urls) {
        addAndWait(m, std::move(urls));
        ASSERT_TRUE(waitFor([&] { return allInspected(m); }));
        settle();
    }

    // Lets the views draw what the model published last: they redraw a burst of inspections once.
    static void settle() { pump(10); }
};

// Whether the widget would be seen when its window is: it and every ancestor up to `root` shown.
inline bool shown(const QWidget* widget, const QWidget& root) { return widget && widget->isVisibleTo(&root); }

// The single shown widget of that identifier (a panel may keep a hidden twin, such as the list and
// its drop zone).
template <class T = QWidget> T* shownChild(const QWidget& root, const QString& identifier) {
    T* found = nullptr;
    for (T* candidate : root.findChildren<T*>(identifier))
        if (candidate->isVisibleTo(&root)) {
            if (found) ADD_FAILURE() << "two shown widgets named " << identifier.toStdString();
            found = candidate;
        }
    if (!found) ADD_FAILURE() << "no shown widget named " << identifier.toStdString();
    return found;
}

// A left click at a point of the widget, as the window system delivers it.
inline void click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
    ASSERT_TRUE(widget);
    if (at == QPoint(-1, -1)) at = widget->rect().center();
    const QPointF local(at), global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Types the text into the widget one key at a time, with no pause between keys.
inline void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Every row lies whole inside the list, which shows no scroll bar.
inline void expectWholeRows(const QListView& list) {
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    const QRect inside = list.viewport()->rect();
    for (int r = 0; r < list.model()->rowCount(); ++r) {
        const QRect row = list.visualRect(list.model()->index(r, 0));
        EXPECT_TRUE(inside.contains(row)) << "row " << r << " at " << row.y() << "+" << row.height()
                                          << " in a list of " << inside.height();
    }
}

inline QString labelText(const QWidget& root, const QString& identifier) {
    auto* label = child<QLabel>(root, identifier);
    return label ? label->text() : QString();
}

} // namespace Corvalen::Testing
