/*
 * Builds the window-modal help dialog for one tool from HelpContent. It shows a bold title and
 * then a scroll area holding the intro and each section as a heading over its text. A divider
 * follows, then a "Good to know" row, the tool's note and the shared privacy paragraph. Below the
 * scroll area sit a link-styled button to the online help and Done. The width is fixed from a
 * character count plus the scroll bar, so text wraps the same at any font size.
 */
#include "interface/shell/HelpSheet.h"

#include "interface/FlatButtonFocus.h"
#include "interface/PlainText.h"
#include "interface/ScreenFit.h"
#include "interface/Style.h"
#include "interface/shell/HelpContent.h"
#include "interface/shell/HelpLinks.h"
#include "interface/window/WindowLooks.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

namespace {

// Used for every long text on the sheet: word-wrapped to the body width and selectable with the
// mouse so it can be copied.
QLabel* wrapped(const QString& text, TextStyle style, Tone tone, QWidget* parent) {
    QLabel* label = styledLabel(text, style, tone, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// tool_ keeps the tool so tool() can report whose help this is after construction.
HelpSheet::HelpSheet(Tool tool, QWidget* parent) : QDialog(parent), tool_(tool) {
    setObjectName(QStringLiteral("help.sheet"));
    // Blocks input only to the parent window. QuitOverSheets in MenuCommands looks for exactly
    // this modality to let Quit through.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(toolTitleText(tool));
    const HelpContent content = HelpContent::forTool(tool);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    QLabel* title = styledLabel(toolTitleText(tool), TextStyle::title2, Tone::primary, this);
    title->setObjectName(QStringLiteral("help.title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    markHeading(title);
    column->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("help.scroll"));
    // Resizable so the body follows the viewport width and its labels wrap to it. The horizontal
    // bar is off so text never scrolls sideways. The vertical bar is always on, so the width
    // reserved for it below is always in use.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Parented to the scroll area now and handed to it by setWidget only after all its children
    // are added.
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("help.body"));
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    QLabel* intro = wrapped(content.intro, TextStyle::body, Tone::primary, body);
    intro->setObjectName(QStringLiteral("help.intro"));
    stack->addWidget(intro);
    int index = 0;
    for (const auto& [heading, text] : content.sections) {
        auto* block = new QWidget(body);
        // Names run help.section.0, help.section.1 and so on, in the order of content.sections.
        block->setObjectName(QStringLiteral("help.section.%1").arg(index++));
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        // A spacing of 1 keeps each heading close to its own text while blocks stay 10 apart.
        blockColumn->setSpacing(1);
        blockColumn->addWidget(wrapped(heading, TextStyle::headline, Tone::primary, block));
        blockColumn->addWidget(wrapped(text, TextStyle::body, Tone::secondary, block));
        stack->addWidget(block);
    }
    auto* divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("help.divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);

    auto* goodToKnow = new QWidget(body);
    goodToKnow->setObjectName(QStringLiteral("help.goodToKnow"));
    auto* goodRow = new QHBoxLayout(goodToKnow);
    goodRow->setContentsMargins(0, 0, 0, 0);
    goodRow->setSpacing(6);
    auto* icon = new QLabel(goodToKnow);
    setLabelSymbol(icon, QStringLiteral("info.circle"), TextStyle::headline, Tone::primary);
    goodRow->addWidget(icon);
    goodRow->addWidget(styledLabel(QStringLiteral("Good to know"), TextStyle::headline, Tone::primary, goodToKnow));
    goodRow->addStretch(1);
    stack->addWidget(goodToKnow);

    QLabel* note = wrapped(content.note, TextStyle::body, Tone::secondary, body);
    note->setObjectName(QStringLiteral("help.note"));
    stack->addWidget(note);
    QLabel* privacy = wrapped(helpPrivacyText(), TextStyle::body, Tone::secondary, body);
    privacy->setObjectName(QStringLiteral("help.privacy"));
    stack->addWidget(privacy);
    // The sentence about macOS's download marker has no counterpart here: nothing marks our files.
    stack->addStretch(1);
    scroll->setWidget(body);
    // Stretch factor 1 gives the scroll area all extra height, so the title and the bottom row
    // keep their natural size.
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    auto* online = new QPushButton(QStringLiteral("More help online"), this);
    online->setObjectName(QStringLiteral("help.online"));
    online->setFlat(true);
    showKeyboardFocus(*online);
    // Keeps a focused link from taking Return, which stays with Done.
    online->setAutoDefault(false);
    online->setCursor(Qt::PointingHandCursor);
    applyTextStyle(online, TextStyle::body);
    QPalette linkColour = online->palette();
    linkColour.setColor(QPalette::ButtonText, linkColour.color(QPalette::Link));
    online->setPalette(linkColour);
    connect(online, &QPushButton::clicked, this, [] { HelpLinks::open(HelpLinks::helpURL()); });
    bottom->addWidget(online);
    bottom->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("help.done"));
    done->setDefault(true);
    // Done accepts. Closing the window instead rejects, and neither result is used here.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done);
    column->addLayout(bottom);
    // Lines of about 72 characters beside the scroll bar; the scrolling area shows as many lines
    // as its size hint gives, which grows with the font too.
    const QMargins margins = column->contentsMargins();
    // Width is 24 + textColumnWidth(72) + the scroll bar's hinted width + 24. The height comes
    // from fixSizeToContent.
    fixSizeToContent(*this, margins.left() + textColumnWidth(72) + scroll->verticalScrollBar()->sizeHint().width() +
                                margins.right());
}

} // namespace Corvalen
