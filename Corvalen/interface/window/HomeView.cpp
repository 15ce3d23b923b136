/*
 * Builds the home screen inside a scroll area and keeps its drop-zone text in step with the model.
 * The constructor lays out the header, the drop zone with its three labels and two buttons, the
 * grid of tool cards and the footnote, then wires the buttons and cards straight to model calls.
 * The one refresh reads the model's files, inspections and add notice to set the headline, the
 * notice and the unusable note. Changes to files or the add notice refresh at once, while
 * inspection changes go through later_ so a burst of them redraws once. Drags carrying URLs are
 * accepted, and a drop hands its paths to the model.
 */
#include "interface/window/HomeView.h"

#include "interface/DroppedFiles.h"
#include "interface/PlainText.h"
#include "interface/window/DashedOutline.h"
#include "interface/window/ToolCard.h"
#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"
#include "model/ToolPresentation.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

HomeView::HomeView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("home"));
    setAcceptDrops(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("home.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the content resized to the viewport and no sideways scrolling, the word-wrapped labels
    // wrap to the window's width instead of growing past it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(content);
    icon->setFixedSize(48, 48);
    icon->setScaledContents(true);
    // Takes the application's window icon; if none is set the pixmap is null and the label stays
    // empty.
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    auto* title = styledLabel(QStringLiteral("Corvalen"), TextStyle::largeTitle, Tone::primary, content);
    title->setObjectName(QStringLiteral("home.title"));
    title->setProperty("heading", true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titles->addWidget(title);
    auto* tagline = styledLabel(
        QStringLiteral("Merge, split, compare, clean and convert Excel files in bulk. Your originals are never changed."),
        TextStyle::body, Tone::secondary, content);
    tagline->setWordWrap(true);
    titles->addWidget(tagline);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    // Drop zone.
    auto* drop = new DashedOutline(12, 1.5, 6, content);
    drop->setObjectName(QStringLiteral("home.drop"));
    auto* zone = new QVBoxLayout(drop);
    zone->setContentsMargins(18, 18, 18, 18);
    zone->setSpacing(8);
    zone->setAlignment(Qt::AlignHCenter);
    auto* symbol = styledLabel(QString(), TextStyle::title2, Tone::secondary, drop);
    setLabelSymbol(symbol, QStringLiteral("square.and.arrow.down.on.square"), TextStyle::title2, Tone::secondary);
    zone->addWidget(symbol, 0, Qt::AlignHCenter);
    headline_ = styledLabel(QString(), TextStyle::headline, Tone::primary, drop);
    headline_->setObjectName(QStringLiteral("home.headline"));
    headline_->setAlignment(Qt::AlignHCenter);
    headline_->setWordWrap(true);
    zone->addWidget(headline_);
    notice_ = styledLabel(QString(), TextStyle::callout, Tone::secondary, drop);
    notice_->setObjectName(QStringLiteral("home.notice"));
    notice_->setAlignment(Qt::AlignHCenter);
    notice_->setWordWrap(true);
    zone->addWidget(notice_);
    unusable_ = styledLabel(QString(), TextStyle::callout, Tone::orange, drop);
    unusable_->setObjectName(QStringLiteral("home.unusable"));
    unusable_->setAlignment(Qt::AlignHCenter);
    unusable_->setWordWrap(true);
    zone->addWidget(unusable_);
    auto* buttons = new QHBoxLayout;
    auto* addFiles = new QPushButton(QStringLiteral("Add Files…"), drop);
    addFiles->setObjectName(QStringLiteral("home.addFiles"));
    auto* addFolder = new QPushButton(QStringLiteral("Add Folder…"), drop);
    addFolder->setObjectName(QStringLiteral("home.addFolder"));
    buttons->addStretch(1);
    buttons->addWidget(addFiles);
    buttons->addWidget(addFolder);
    buttons->addStretch(1);
    zone->addLayout(buttons);
    stack->addWidget(drop);
    connect(addFiles, &QPushButton::clicked, this, [this] { model_.chooseFiles(); });
    connect(addFolder, &QPushButton::clicked, this, [this] { model_.chooseFolders(); });

    // Tool cards: three rows of two in the tool order.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    // Cards fill the grid row by row: tool i goes to row i / 2, column i % 2, so i = 3 lands in
    // row 1, column 1.
    for (std::size_t i = 0; i < allTools.size(); ++i) {
        auto* card = new ToolCard(allTools[i], content);
        grid->addWidget(card, int(i / 2), int(i % 2));
        // The tool is captured by value, so each card selects its own tool however the loop moves
        // on.
        connect(card, &ToolCard::clicked, this, [this, tool = allTools[i]] { model_.setSelection(tool); });
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);

    auto* footnote = styledLabel(qText(privacyNote()), TextStyle::footnote, Tone::secondary, content);
    footnote->setObjectName(QStringLiteral("home.footnote"));
    footnote->setWordWrap(true);
    stack->addWidget(footnote);
    stack->addStretch(1);
    scroll->setWidget(content);

    // Only these three fields touch the home screen; any other field is ignored.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        if (field == F::files || field == F::addNotice) refresh();
        else if (field == F::inspections) later_.request();
    });
    refresh();
}

// Zero gives the drop prompt; otherwise the count is pluralised, so 1 gives "1 file ready. Pick a
// tool below." and 3 gives "3 files ready. Pick a tool below.".
QString HomeView::headlineText(long long ready) {
    if (ready == 0) return QStringLiteral("Drop Excel files, CSV files or folders here");
    return QStringLiteral("%1 file%2 ready. Pick a tool below.").arg(ready).arg(ready == 1 ? "" : "s");
}

// With 3 unusable files the note starts "3 of the files added can't be used by any tool".
QString HomeView::unusableNoteText(long long unusable) {
    return QStringLiteral("%1 of the files added can't be used by any tool (old .xls, damaged or password "
                          "protected). Open the file list in a tool to see why.")
        .arg(unusable);
}

// Only drags that carry URLs are accepted; others show no drop target here.
void HomeView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Repeats the URL test for each move, so the drop stays allowed while the pointer moves over the
// view.
void HomeView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void HomeView::dropEvent(QDropEvent* event) {
    // Accepted whatever it holds: sorting out what cannot be used is the model's work.
    auto paths = droppedFiles(event->mimeData());
    // The drop is accepted even when no paths come out, so the source sees it handled; an empty
    // list then adds nothing.
    event->acceptProposedAction();
    if (!paths.empty()) model_.addURLs(std::move(paths), std::nullopt);
}

// The unusable count is the difference between files added and files ready: with 10 added and 7
// ready the orange note shows 3; with all ready it is hidden and emptied.
void HomeView::refresh() {
    const long long ready = readyFileCount(model_.files(), model_.inspections());
    const long long added = static_cast<long long>(model_.files().size());
    headline_->setText(headlineText(ready));
    const auto& notice = model_.addNotice();
    // The notice label shows only while the model holds an add notice, and its text is cleared
    // when there is none.
    notice_->setVisible(notice.has_value());
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    unusable_->setVisible(ready < added);
    unusable_->setText(ready < added ? unusableNoteText(added - ready) : QString());
}

} // namespace Corvalen
