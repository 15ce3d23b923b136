#pragma once
// Helpers of the interface's tests: a real AppModel on the model's fakes, finding a widget by its
// identifier (objectName), pumping events, and screenshots into the build's screenshots folder.
#include "ModelFixture.h"
#include "ModelTestSupport.h"

#include "interface/controls/Bound.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Corvalen::Testing {

// Each view test gets a real model (`make()`, `readyConvert()`) with the model's fakes.
using ViewFixture = ModelFixture;

// Pumps events until the condition holds or the time is up; answers the condition.
inline bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    return waitFor(condition, milliseconds);
}

// The one descendant of `root` with this identifier; a test failure when there is none or several.
template <class T = QWidget> T* child(const QObject& root, const QString& identifier) {
    const auto found = root.findChildren<T*>(identifier);
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " widgets named \"" << identifier.toStdString() << "\"";
        return nullptr;
    }
    return found.front();
}

// Every identifier below `root`, for messages and for checks of an identifier scheme.
inline QStringList identifiers(const QObject& root) {
    QStringList names;
    for (const QObject* object : root.findChildren<QObject*>())
        if (!object->objectName().isEmpty() && object->isWidgetType()) names << object->objectName();
    return names;
}

// Lays the widget out as a window would and saves a picture of it as <screenshots>/<name>.png;
// answers the file's path. A shown window that has sized itself, or a view shown inside a window,
// keeps the size it has; any other widget takes the given width (or its size hint's) and the
// height its content needs at that width. Pictures are for people, never compared.
inline QString saveScreenshot(QWidget& widget, const QString& name, int width = 0) {
    widget.ensurePolished();
    if (widget.layout()) widget.layout()->activate();
    const bool sizedByItself = widget.isVisible() && (!widget.isWindow() || width == 0);
    if (!sizedByItself) {
        QSize size = widget.sizeHint().expandedTo(widget.minimumSizeHint()).expandedTo(QSize(40, 20));
        if (width > 0) size.setWidth(width);
        if (widget.hasHeightForWidth()) size.setHeight(std::max(widget.heightForWidth(size.width()), 20));
        if (!widget.isVisible() || widget.size() != size) widget.resize(size);
    }
    // Layouts and scroll areas settle in posted events.
    pump(30);
    const QString folder = QStringLiteral(CORVALEN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    return file;
}

// The binding, with every value written through it recorded in `writes`.
template <class T> Bound<T> recording(Bound<T> inner, std::vector<T>& writes) {
    auto set = inner.set;
    inner.set = [set, &writes](T value) {
        writes.push_back(value);
        set(std::move(value));
    };
    return inner;
}

// Outside texts that must show as written: markup, an ampersand, right-to-left script, 200
// characters, and bytes that are not UTF-8.
inline const std::vector<std::string>& hostileNames() {
    static const std::vector<std::string> names = {
        "<b>x</b>",
        "Profit & Loss",
        "\xD7\x93\xD7\x95\xD7\x97 \xD8\xA8\xD9\x8A\xD8\xA7\xD9\x86\xD8\xA7\xD8\xAA",
        std::string(200, 'W'),
        "bad\xFF\xFE" "bytes",
    };
    return names;
}

// The object name of the widget with the keyboard focus, "(none)" without one.
inline std::string focusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "(none)";
}

// Shows the window and makes it the active one, where the keyboard's events go.
inline bool shownActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Whether the widget looks different once Tab has given it the focus: the sign a keyboard user
// needs before pressing Space. Its window must be active.
inline bool showsTheKeyboardFocus(QWidget& widget) {
    if (widget.hasFocus()) widget.clearFocus();
    QApplication::processEvents();
    const QImage before = widget.grab().toImage();
    widget.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const bool focused = widget.hasFocus();
    const QImage after = widget.grab().toImage();
    return focused && before != after;
}

} // namespace Corvalen::Testing
