/*
 * Builds a tool screen's file panel: a toolbar, the row list with its delegate, a drop zone shown
 * instead of an empty list, notice lines and a cloud-download strip, with each button calling
 * straight into AppModel. AppModel::changed drives refresh, which recomputes every visibility,
 * text and enabled state from the model; inspection changes go through later_ instead of
 * refreshing at once. fitList sizes the list to whole rows against the height of the scrolling
 * column that showEvent finds and eventFilter watches. Removals from the delegate's click or the
 * view's keys meet in removeRows, which defers the actual removal to a queued call.
 */
#include "interface/window/FilesPanel.h"

#include "interface/FlatButtonFocus.h"
#include "interface/window/DashedOutline.h"
#include "interface/window/FileListModel.h"
#include "interface/window/FileRowsView.h"
#include "interface/window/FileRowDelegate.h"
#include "interface/window/FileRowTexts.h"
#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <set>

namespace Corvalen {

namespace {

// The least a list shows before it scrolls, however short the window.
constexpr int minimumRows = 4;

// A toolbar push button with an object name, an optional symbol (none when symbol is empty) and an
// accessible name.
QPushButton* toolbarButton(const QString& label, const char* id, const QString& symbol, const QString& accessible,
                           QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QString::fromLatin1(id));
    if (!symbol.isEmpty()) setButtonSymbol(button, symbol);
    button->setAccessibleName(accessible);
    return button;
}

QProgressBar* spinner(const char* id, const QString& accessible, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(id));
    // A 0 to 0 range makes the bar an endless busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 10);
    bar->setAccessibleName(accessible);
    return bar;
}

// A wrapping secondary callout label for one-line notices.
QLabel* hint(const char* id, QWidget* parent) {
    auto* label = styledLabel(QString(), TextStyle::callout, Tone::secondary, parent);
    label->setObjectName(QString::fromLatin1(id));
    label->setWordWrap(true);
    return label;
}

} // namespace

FilesPanel::FilesPanel(AppModel& model, Tool tool, QWidget* parent)
    : Panel(tool == Tool::compare ? QStringLiteral("Two workbooks") : QStringLiteral("Files"), QString(), parent),
      model_(model), tool_(tool) {
    QVBoxLayout* column = contentLayout();

    auto* toolbar = new QHBoxLayout;
    add_ = toolbarButton(QStringLiteral("Add Files…"), "files.add", QStringLiteral("plus"), QStringLiteral("Add files"), this);
    auto* addFolder = toolbarButton(QStringLiteral("Add Folder…"), "files.addFolder", QStringLiteral("folder.badge.plus"),
                                    QStringLiteral("Add a folder"), this);
    toolbar->addWidget(add_);
    toolbar->addWidget(addFolder);
    connect(add_, &QPushButton::clicked, this, [this] { model_.chooseFiles(); });
    connect(addFolder, &QPushButton::clicked, this, [this] { model_.chooseFolders(); });
    // Only Compare gets Swap; elsewhere swap_ stays null and refresh skips it.
    if (tool == Tool::compare) {
        swap_ = toolbarButton(QStringLiteral("Swap"), "files.swap", QStringLiteral("arrow.up.arrow.down"),
                              QStringLiteral("Swap the two workbooks"), this);
        toolbar->addWidget(swap_);
        connect(swap_, &QPushButton::clicked, this, [this] { model_.swapCompareFiles(); });
    }
    toolbar->addStretch(1);
    scanning_ = spinner("files.scanning", QStringLiteral("Reading folders"), this);
    toolbar->addWidget(scanning_);
    count_ = styledLabel(QString(), TextStyle::body, Tone::secondary, this);
    count_->setObjectName(QStringLiteral("files.count"));
    toolbar->addWidget(count_);
    clear_ = toolbarButton(QStringLiteral("Clear"), "files.clear", QString(), QStringLiteral("Remove all files"), this);
    clear_->setFlat(true);
    showKeyboardFocus(*clear_);
    toolbar->addWidget(clear_);
    connect(clear_, &QPushButton::clicked, this, [this] { model_.clearFiles(); });
    column->addLayout(toolbar);

    rows_ = new FileListModel(model_, tool_, this);
    list_ = new FileRowsView(this);
    list_->setObjectName(QStringLiteral("files.list"));
    list_->setAccessibleName(QStringLiteral("Files"));
    list_->setModel(rows_);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the list's width; a long name is cut in the middle instead.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are laid out a batch at a time, so thousands of files never hold up the window.
    list_->setLayoutMode(QListView::Batched);
    // Laid out 200 rows per batch.
    list_->setBatchSize(200);
    list_->setMouseTracking(true);
    auto* delegate = new FileRowDelegate(list_);
    list_->setItemDelegate(delegate);
    // A click on a row's painted symbol removes that one row.
    connect(delegate, &FileRowDelegate::removeClicked, this, [this](int row) { removeRows({row}); });
    connect(list_, &FileRowsView::removeRows, this, &FilesPanel::removeRows);
    column->addWidget(list_);

    dropZone_ = new DashedOutline(8, 1, 5, this);
    // It has the same object name as the list; refresh shows exactly one of the two, the list when
    // there are files and this zone when there are none.
    dropZone_->setObjectName(QStringLiteral("files.list"));
    dropZone_->setMinimumHeight(64);
    auto* zone = new QHBoxLayout(dropZone_);
    zone->addStretch(1);
    auto* dropIcon = styledLabel(QString(), TextStyle::body, Tone::secondary, dropZone_);
    setLabelSymbol(dropIcon, QStringLiteral("square.and.arrow.down"), TextStyle::body, Tone::secondary);
    zone->addWidget(dropIcon);
    dropText_ = styledLabel(QString(), TextStyle::body, Tone::secondary, dropZone_);
    dropText_->setObjectName(QStringLiteral("files.dropText"));
    zone->addWidget(dropText_);
    zone->addStretch(1);
    column->addWidget(dropZone_);

    notice_ = hint("files.notice", this);
    column->addWidget(notice_);

    cloud_ = new QFrame(this);
    cloud_->setObjectName(QStringLiteral("files.cloud"));
    cloud_->setAutoFillBackground(true);
    {
        QPalette shade = cloud_->palette();
        QColor accent = toneColor(Tone::accent);
        const QColor base = shade.color(QPalette::Window);
        // The strip's background is one tenth accent and nine tenths window colour: an accent red
        // of 0 on a window red of 240 gives (0 + 2160) / 10 = 216.
        shade.setColor(QPalette::Window, QColor((accent.red() + 9 * base.red()) / 10, (accent.green() + 9 * base.green()) / 10,
                                                (accent.blue() + 9 * base.blue()) / 10));
        cloud_->setPalette(shade);
    }
    auto* cloudRow = new QHBoxLayout(cloud_);
    cloudRow->setContentsMargins(8, 8, 8, 8);
    cloudRow->setSpacing(10);
    auto* cloudIcon = styledLabel(QString(), TextStyle::body, Tone::accent, cloud_);
    setLabelSymbol(cloudIcon, QStringLiteral("icloud.and.arrow.down"), TextStyle::body, Tone::accent);
    cloudRow->addWidget(cloudIcon);
    cloudText_ = styledLabel(QString(), TextStyle::callout, Tone::primary, cloud_);
    cloudText_->setObjectName(QStringLiteral("files.cloudText"));
    cloudRow->addWidget(cloudText_);
    cloudRow->addStretch(1);
    downloading_ = spinner("files.cloudProgress", QStringLiteral("Downloading from iCloud"), cloud_);
    cloudRow->addWidget(downloading_);
    download_ = toolbarButton(QStringLiteral("Download and Add"), "files.cloudDownload", QString(), QString(), cloud_);
    auto* skip = toolbarButton(QStringLiteral("Skip"), "files.cloudSkip", QString(), QString(), cloud_);
    cloudRow->addWidget(download_);
    cloudRow->addWidget(skip);
    connect(download_, &QPushButton::clicked, this, [this] { model_.downloadCloudFiles(); });
    connect(skip, &QPushButton::clicked, this, [this] { model_.skipCloudFiles(); });
    column->addWidget(cloud_);

    unusableLine_ = styledLabel(QString(), TextStyle::callout, Tone::red, this);
    unusableLine_->setObjectName(QStringLiteral("files.unusableNotice"));
    unusableLine_->setWordWrap(true);
    column->addWidget(unusableLine_);
    unusableHint_ = hint("files.unusable", this);
    column->addWidget(unusableHint_);

    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        switch (field) {
        // Inspections arrive in bursts, so their refresh goes through later_; every other listed
        // field refreshes at once, and unlisted fields are ignored.
        case F::inspections: later_.request(); break;
        case F::files:
        case F::addNotice:
        case F::cloudFiles:
        case F::isDownloadingCloud:
        case F::isScanning:
        case F::convert:
        case F::selection: refresh(); break;
        default: break;
        }
    });
    // Sets the first state before any change arrives.
    refresh();
}

void FilesPanel::showEvent(QShowEvent* event) {
    Panel::showEvent(event);
    // The scrolling column the panel stands in, if any: its height decides how many rows show.
    QWidget* area = nullptr;
    // Walks up the parents to the first scroll area and uses its viewport; without one the
    // top-level window is measured instead.
    for (QWidget* up = parentWidget(); up && !area; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up)) area = scroll->viewport();
    if (!area) area = window();
    // The filter moves only when the area has changed, so it is never installed twice on the same
    // widget.
    if (area != screenArea_) {
        if (screenArea_) screenArea_->removeEventFilter(this);
        screenArea_ = area;
        area->installEventFilter(this);
    }
    fitList();
}

bool FilesPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == screenArea_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only a height change can change the room, so width-only resizes are skipped.
        if (resize->size().height() != resize->oldSize().height()) fitList();
    }
    return Panel::eventFilter(watched, event);
}

void FilesPanel::fitList() {
    const int count = rows_->rowCount();
    // With no rows the list is hidden and its height is left as it was.
    if (count == 0) return;
    const int first = list_->sizeHintForRow(0);
    const int visible = screenArea_ ? screenArea_->height() : 0;
    // Room is half the visible height, but never under four first-row heights. With 800 visible
    // and 56-pixel rows the room is 400: rows are added while they fit, giving 7 rows (392), as an
    // 8th would reach 448. With no area yet, room is 224 and 4 rows show.
    const int room = std::max(visible / 2, minimumRows * first);
    int height = first;
    // The first row always counts, even when it alone is taller than the room.
    for (int row = 1; row < count; ++row) {
        const int next = list_->sizeHintForRow(row);
        if (height + next > room) break;
        height += next;
    }
    // Adds the frame on both the top and bottom.
    list_->setFixedHeight(height + 2 * list_->frameWidth());
}

void FilesPanel::removeRows(const QList<int>& rows) {
    std::vector<std::filesystem::path> urls;
    for (int row : rows)
        if (row >= 0 && std::size_t(row) < model_.files().size()) urls.push_back(model_.files()[std::size_t(row)]);
    if (urls.empty()) return;
    const int first = *std::min_element(rows.begin(), rows.end());
    // Not inside the view's own event: removing resets the rows.
    QMetaObject::invokeMethod(
        this,
        [this, urls = std::move(urls), first] {
            const QWidget* focus = QApplication::focusWidget();
            // The button lives inside the list, so focus on it counts as being in the list too.
            const bool inList = focus && (focus == list_ || list_->isAncestorOf(focus));
            const std::set<std::filesystem::path> gone(urls.begin(), urls.end());
            const auto& files = model_.files();
            // The list goes with its last file; the keyboard goes on from Add Files.
            if (inList && std::all_of(files.begin(), files.end(), [&gone](const auto& file) { return gone.count(file) > 0; }))
                add_->setFocus(Qt::OtherFocusReason);
            model_.removeFiles(urls);
            // Runs after the model has removed the files, so the clamp sees the new row count.
            if (inList) list_->takeRowAfterRemoval(first);
        },
        Qt::QueuedConnection);
}

QString FilesPanel::dropText(Tool tool, ConvertMode mode) {
    // Only Convert in the CSV to workbook direction asks for delimited text files.
    if (tool == Tool::convert && mode == ConvertMode::csvToXlsx)
        return QStringLiteral("Drop CSV, TSV or text files or folders here");
    return QStringLiteral("Drop workbooks or folders here");
}

void FilesPanel::refresh() {
    const auto& files = model_.files();
    const ConvertMode mode = model_.convert().mode;
    // One pass over the list: it may hold thousands of files and this runs after each burst of
    // inspections. The model's sentences are asked for only when there is something to say.
    std::int64_t usable = 0;
    std::int64_t wrongKind = 0;
    bool anyFailed = false;
    // Each file is counted once: a wrong extension first, else a failed inspection, else usable.
    for (const auto& file : files) {
        if (!acceptsExtension(file, tool_, mode)) ++wrongKind;
        else if (inspectionFailed(file, model_.inspections())) anyFailed = true;
        else ++usable;
    }

    // Swapping needs at least two usable workbooks.
    if (swap_) swap_->setEnabled(usable >= 2);
    scanning_->setVisible(model_.isScanning());
    count_->setText(usableCountText(usable));
    clear_->setEnabled(!files.empty());

    list_->setVisible(!files.empty());
    // Rows grow a line when their inspection arrives.
    fitList();
    dropZone_->setVisible(files.empty());
    dropText_->setText(dropText(tool_, mode));

    const auto& notice = model_.addNotice();
    notice_->setVisible(notice.has_value());
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());

    const auto& cloud = model_.cloudFiles();
    cloud_->setVisible(!cloud.empty());
    cloudText_->setText(cloudRowText(static_cast<std::int64_t>(cloud.size())));
    downloading_->setVisible(model_.isDownloadingCloud());
    // Download is disabled while a download is running, so it cannot start twice.
    download_->setEnabled(!model_.isDownloadingCloud());

    // The model's sentence is built only when at least one file failed.
    const auto line = anyFailed ? unusableNotice(FileListView{files, model_.inspections(), tool_, mode}) : std::nullopt;
    unusableLine_->setVisible(line.has_value());
    unusableLine_->setText(line ? QString::fromStdString(*line) : QString());

    unusableHint_->setVisible(wrongKind > 0);
    // With no wrong-kind files the hint is cleared and hidden.
    unusableHint_->setText(wrongKind == 0 ? QString()
                                          : QString::fromStdString(unusableHereNotice(wrongKind, model_.directionNotice(tool_))));
}

} // namespace Corvalen
