/*
 * Builds the first-start welcome dialog. It has a header with the application icon, a bold title
 * and a subtitle, then one row per entry of the feature table, then a default Get Started button
 * that runs the given action. Each row pairs a symbol in a fixed-width column with a headline and
 * wrapped body text, and exposes its title and text to accessibility as the row's name and
 * description. The dialog's width is fixed from the margins, the symbol column, the gap and a
 * 72-character text column, and each time it is shown it is placed over its owner.
 */
#include "interface/shell/OnboardingView.h"

#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/ScreenFit.h"
#include "interface/Style.h"
#include "interface/shell/AppIcon.h"
#include "interface/window/WindowLooks.h"
#include "model/ToolPresentation.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

namespace {

// One row of the sheet: symbol is handed to setLabelSymbol, name becomes the suffix of the row's
// object name, and title and text fill the headline and the body.
struct Feature {
    const char* symbol;
    const char* name;
    const char* title;
    const char* text; // none: the privacy note the home screen shows
};

// Rows appear on screen in this order; a null text is replaced by the privacy note in the loop
// below.
const Feature features[] = {
    {"square.and.arrow.down", "add", "Add files or folders",
     "Drop workbooks, CSV files or whole folders into the window. Folders can include subfolders and be filtered."},
    {"square.grid.3x2", "tool", "Pick a tool",
     "Merge, split, compare, clean, find and replace, convert. Each one shows a preview before anything is "
     "written."},
    {"doc.on.doc", "originals", "Originals stay untouched",
     "New files go to an output folder you choose, never next to your originals, and a name that is taken gets "
     "(2), never overwritten. Anything that cannot be carried over, like a pivot table, is listed in plain words."},
    {"lock.shield", "private", "Private",
     nullptr},
};

// Between a feature's symbol and its texts.
constexpr int onboardingSymbolGap = 12;

} // namespace

OnboardingView::OnboardingView(std::function<void()> finish, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("onboarding"));
    // Window-modal: only the parent window is blocked while the sheet is open.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Welcome to Corvalen"));
    // Each feature's symbol stands centred in a column of its own, half as wide again as the symbol.
    const int symbolColumn = textPixels(TextStyle::title2) * 3 / 2;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("onboarding.icon"));
    icon->setPixmap(applicationIcon().pixmap(60, 60));
    icon->setFixedSize(60, 60);
    // The icon gets no accessible name of its own, so the title beside it names the sheet.
    icon->setAccessibleName(QString());
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = styledLabel(QStringLiteral("Welcome to Corvalen"), TextStyle::largeTitle, Tone::primary, this);
    title->setObjectName(QStringLiteral("onboarding.title"));
    // Bold is added to the label's current font after styledLabel, so the size from the
    // large-title style stays.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    markHeading(title);
    titles->addWidget(title);
    QLabel* subtitle = styledLabel(QStringLiteral("A toolbox for your spreadsheets that works on many files at once."),
                                   TextStyle::body, Tone::secondary, this);
    subtitle->setObjectName(QStringLiteral("onboarding.subtitle"));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    for (const Feature& feature : features) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("onboarding.row.") + QLatin1String(feature.name));
        // Read as one element: its title and text.
        row->setAccessibleName(QString::fromUtf8(feature.title));
        // Resolved once and used twice, as the accessible description and as the visible body, so
        // both always match.
        const QString featureText = feature.text ? QString::fromUtf8(feature.text) : qText(privacyNote());
        row->setAccessibleDescription(featureText);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(onboardingSymbolGap);
        auto* symbol = new QLabel(row);
        // Every symbol gets the same width, so the texts of all rows start at one edge; with a
        // title2 size of 22 pixels the column is 22 * 3 / 2 = 33 pixels.
        symbol->setFixedWidth(symbolColumn);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setLabelSymbol(symbol, QString::fromUtf8(feature.symbol), TextStyle::title2, Tone::accent);
        // Top-aligned, so the symbol stays level with the headline when the body wraps to several
        // lines.
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(styledLabel(QString::fromUtf8(feature.title), TextStyle::headline, Tone::primary, row));
        QLabel* text = styledLabel(featureText, TextStyle::body, Tone::secondary, row);
        text->setWordWrap(true);
        texts->addWidget(text);
        // Keeps the headline and body packed at the top when the row is taller than they need.
        texts->addStretch(1);
        line->addLayout(texts, 1);
        column->addWidget(row);
    }

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* start = new QPushButton(QStringLiteral("Get Started"), this);
    start->setObjectName(QStringLiteral("onboarding.start"));
    // Enter presses Get Started.
    start->setDefault(true);
    start->setMinimumHeight(32);
    // The click only runs finish; the dialog does not close itself here. An empty action makes the
    // button do nothing.
    connect(start, &QPushButton::clicked, this, [finish = std::move(finish)] {
        if (finish) finish();
    });
    bottom->addWidget(start);
    column->addLayout(bottom);
    // Lines of about 72 characters beside the symbols, wider where the heading needs it; the
    // height follows the wrapped texts.
    const QMargins margins = column->contentsMargins();
    // With the 28-pixel margins, a 33-pixel symbol column and the 12-pixel gap, the width is 28 +
    // 33 + 12 + textColumnWidth(72) + 28, which is textColumnWidth(72) + 101.
    fixSizeToContent(*this, margins.left() + symbolColumn + onboardingSymbolGap + textColumnWidth(72) + margins.right());
}

void OnboardingView::showEvent(QShowEvent* event) {
    // The base class handles the show first, then the sheet is moved over its owner.
    QDialog::showEvent(event);
    placeOverOwner(*this);
}

} // namespace Corvalen
