/*
 * Builds the About dialog as one centred column: the icon, the bold name, the version, two wrapped
 * footnote paragraphs, a flat link-coloured button that opens the maker's page, and a Close button
 * box. showAboutPanel keeps at most one panel alive in a guarded pointer. The dialog deletes
 * itself when closed, the pointer then reads null, and the next call builds a fresh panel. The
 * width is fixed from a character count, and the height follows from how the text wraps at that
 * width.
 */
#include "interface/shell/AboutPanel.h"

#include "interface/FlatButtonFocus.h"
#include "interface/ScreenFit.h"
#include "interface/Style.h"
#include "interface/shell/AppIcon.h"
#include "interface/shell/AppVersion.h"
#include "interface/shell/HelpLinks.h"
#include "interface/shell/SecondaryWindow.h"
#include "interface/window/WindowLooks.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

QString AboutPanel::creditsText() {
    return QStringLiteral(
        "Corvalen merges, splits, compares, cleans and converts spreadsheet workbooks in bulk. It carries formatting "
        "over wherever it can and lists in the result whatever it cannot carry over. Your files stay on this "
        "computer.");
}

QString AboutPanel::makerLine() {
    return QStringLiteral(
        "Made by Pellmoor. Microsoft and Excel are trademarks of Microsoft; Corvalen is not affiliated with "
        "Microsoft. ");
}

AboutPanel::AboutPanel(QWidget* parent)
    // A fixed panel: a title and a close button, nothing to maximise.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("About Corvalen"));
    // Passing this installs the layout on the dialog. Every widget below is also parented to the
    // dialog, so Qt deletes them all with it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("about.icon"));
    icon->setPixmap(applicationIcon().pixmap(64, 64));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* name = styledLabel(QStringLiteral("Corvalen"), TextStyle::title2, Tone::primary, this);
    name->setObjectName(QStringLiteral("about.name"));
    // Bold is added on top of the font styledLabel chose, so the title2 size and family are kept.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    markHeading(name);
    column->addWidget(name, 0, Qt::AlignHCenter);

    QLabel* versionLine =
        styledLabel(QStringLiteral("Version %1").arg(buildVersion()), TextStyle::caption, Tone::secondary, this);
    versionLine->setObjectName(QStringLiteral("about.version"));
    column->addWidget(versionLine, 0, Qt::AlignHCenter);

    // Small print, a step below the desktop's font.
    const QFont small = textFont(TextStyle::footnote);
    // Captures column and this by reference and is called only within the constructor. It gives
    // each paragraph footnote style, primary tone, word wrap and centring.
    const auto credit = [&](const QString& text, const QString& objectName) {
        auto* label = styledLabel(text, TextStyle::footnote, Tone::primary, this);
        label->setObjectName(objectName);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    };
    credit(creditsText(), QStringLiteral("about.credits"));
    credit(makerLine(), QStringLiteral("about.maker"));

    // The maker's address, last: a link that opens in the browser.
    auto* link = new QPushButton(HelpLinks::makerURL().toString(), this);
    link->setObjectName(QStringLiteral("about.link"));
    link->setFlat(true);
    showKeyboardFocus(*link);
    // Without this the link, once focused, would become the default button and take Return from
    // Close.
    link->setAutoDefault(false);
    link->setFont(small);
    link->setCursor(Qt::PointingHandCursor);
    QPalette linkColour = link->palette();
    // The button text takes the palette's link colour, so the flat button reads as a link.
    linkColour.setColor(QPalette::ButtonText, linkColour.color(QPalette::Link));
    link->setPalette(linkColour);
    // The lambda captures nothing and asks for the URL again at click time.
    connect(link, &QPushButton::clicked, this, [] { HelpLinks::open(HelpLinks::makerURL()); });
    column->addWidget(link, 0, Qt::AlignHCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("about.buttons"));
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("about.close"));
    close->setDefault(true);
    // The Close role emits rejected. Closing here also frees the dialog, because showAboutPanel
    // sets WA_DeleteOnClose.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    column->addSpacing(4);
    column->addWidget(buttons);
    // Lines of about 52 characters, as high as they then need.
    const QMargins margins = column->contentsMargins();
    // Width is 24 + textColumnWidth(52) + 24. Lines are about 52 characters wide, and the height
    // follows the wrapped paragraphs.
    fixSizeToContent(*this, margins.left() + textColumnWidth(52) + margins.right());
}

AboutPanel* showAboutPanel(QWidget* window) {
    // QPointer clears itself when the panel is destroyed, so !panel covers both "never made" and
    // "closed and deleted".
    static QPointer<AboutPanel> panel;
    if (!panel) {
        panel = new AboutPanel(window);
        // Set before the first show, so every close destroys the panel and the guarded pointer
        // resets.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        // Only with a window given. A null window leaves the panel unparented and not tied to any
        // main window.
        if (window) belongToMainWindow(*panel, *window);
    }
    // Runs on every call, so a second request raises the existing panel instead of opening
    // another.
    bringToFront(*panel);
    return panel;
}

} // namespace Corvalen
