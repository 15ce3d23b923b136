/*
 * Draws the bundled symbol glyphs in a chosen colour. symbolPixmap scales each PNG mask from
 * :/symbols to the screen's device pixel ratio, fills it with the tint through SourceIn
 * composition and caches the result. symbolIcon gathers pixmaps at four sizes into one QIcon, and
 * setSymbol puts them on a button or label.
 */
#include "interface/Icons.h"

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

// The resource lives in a static library; it must be registered by hand.
static void loadIconResource() {
    // Registered on the first path lookup and never again; a function-local static guards it.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)loaded;
}

namespace Corvalen {

static QString path(const QString& name) {
    // Every lookup goes through here, so the resource is registered before any glyph is read.
    loadIconResource();
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".png");
}

bool hasSymbol(const QString& name) {
    return !name.isEmpty() && QFile::exists(path(name));
}

QPixmap symbolPixmap(const QString& name, int pixels, const QColor& tint) {
    // Empty or unknown names and non-positive sizes give a null pixmap.
    if (!hasSymbol(name) || pixels <= 0) return {};
    // Without an application object the ratio is 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // List rows paint their symbols again on every scroll and redraw: tint each one once.
    const QString key = QStringLiteral("corvalen.symbol/%1/%2/%3/%4").arg(name).arg(pixels).arg(tint.rgba()).arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QPixmap mask(path(name));
    // Scaled in device pixels. At ratio 2, 16 pixels become a 32×32 bitmap, which the ratio set
    // below draws 16 wide.
    QPixmap tinted(mask.scaled(QSize(pixels, pixels) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QPainter painter(&tinted);
    // SourceIn keeps the mask's alpha and replaces its colour with the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), tint);
    painter.end();
    tinted.setDevicePixelRatio(ratio);
    // The key holds name, size, tint and ratio, so a change of any of them draws a new pixmap
    // instead of reusing one.
    QPixmapCache::insert(key, tinted);
    return tinted;
}

QIcon symbolIcon(const QString& name, const QColor& tint) {
    if (!hasSymbol(name)) return {};
    QIcon icon;
    // Four sizes, so the icon has a sharp bitmap near each size it is drawn at.
    for (int size : {16, 24, 32, 64}) icon.addPixmap(symbolPixmap(name, size, tint));
    return icon;
}

QIcon symbolIcon(const QString& name) {
    // The tint is read from the palette at call time; icons made earlier keep their colour.
    return symbolIcon(name, QGuiApplication::palette().color(QPalette::WindowText));
}

void setSymbol(QAbstractButton* button, const QString& name, const QColor& tint) {
    button->setIcon(symbolIcon(name, tint));
    button->setProperty("symbol", name);
}

void setSymbol(QLabel* label, const QString& name, int pixels, const QColor& tint) {
    label->setPixmap(symbolPixmap(name, pixels, tint));
    label->setProperty("symbol", name);
    // A picture says nothing to assistive technology.
    label->setAccessibleName(QString());
}

} // namespace Corvalen
