/*
 * A window-modal dialog that previews how many files adding the given folders would bring with the
 * chosen options, then hands the folders and options to the model. Each option change calls
 * rescan, which cancels the running walk, bumps serial_ and restarts a single-shot pause; when the
 * pause ends startWalk runs walk_ on the global thread pool with copies of the inputs and posts
 * the result back to the main thread. finishWalk keeps a result only if its serial is still the
 * newest and it was not cancelled, and refresh enables Add only for a finished, non-empty result.
 * walk_ can be passed in; defaultWalk walks the disk with collectFiles.
 */
#include "interface/window/FolderSheet.h"

#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"
#include "model/FilePlatform.h"

#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

FolderSheet::Walk FolderSheet::defaultWalk() {
    // The platform is created once per defaultWalk call and held by the lambda, so each walk
    // through this function shares it.
    return [platform = linuxFilePlatform()](const std::vector<std::filesystem::path>& folders,
                                            const FolderFilter& filter, const CancelFlag& flag) {
        return collectFiles(folders, filter, flag, *platform);
    };
}

FolderSheet::FolderSheet(AppModel& model, std::vector<std::filesystem::path> folders, QWidget* parent, Walk walk,
                         std::chrono::milliseconds pause)
    : QDialog(parent), model_(model), folders_(std::move(folders)), walk_(std::move(walk)) {
    setObjectName(QStringLiteral("folder.sheet"));
    setWindowTitle(QStringLiteral("Add Folder"));
    setWindowModality(Qt::WindowModal);
    // The folder names and the hint wrap at about 65 characters; the sheet is as wide as they are,
    // or as its widest line.
    const int textWidth = textColumnWidth(65);
    pause_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the count must not start before its pause is over.
    pause_.setTimerType(Qt::PreciseTimer);
    pause_.setInterval(pause);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    // The dialog takes exactly its layout's size, which the fixed-width labels decide.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = styledLabel(QStringLiteral("Add Folder"), TextStyle::title2, Tone::primary, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setObjectName(QStringLiteral("folder.title"));
    stack->addWidget(title);

    QStringList names;
    for (const auto& folder : folders_) names << displayName(folder);
    auto* list = styledLabel(QString(), TextStyle::body, Tone::secondary, this);
    list->setObjectName(QStringLiteral("folder.names"));
    // The joined folder names are cut to two lines; the tooltip holds the whole list,
    // HTML-escaped.
    list->setText(elideToLines(names.join(QStringLiteral(", ")), list->font(), textWidth, 2));
    list->setToolTip(names.join(QStringLiteral(", ")).toHtmlEscaped());
    list->setFixedWidth(textWidth);
    stack->addWidget(list);

    // The pointer to a FolderFilter member lets one helper bind each checkbox to its own flag.
    const auto toggle = [&](const QString& label, const char* id, bool FolderFilter::*field) {
        auto* box = new QCheckBox(label, this);
        box->setObjectName(QString::fromLatin1(id));
        stack->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            // Unchanged values are ignored, so setting the boxes to the saved options below causes
            // no extra rescan.
            if (filter_.*field == on) return;
            filter_.*field = on;
            rescan();
        });
        return box;
    };
    recursive_ = toggle(QStringLiteral("Include subfolders"), "folder.recursive", &FolderFilter::recursive);
    workbooks_ = toggle(QStringLiteral("Workbooks (.xlsx, .xlsm)"), "folder.workbooks", &FolderFilter::xlsx);
    delimited_ = toggle(QStringLiteral("CSV, TSV and text files (.csv, .tsv, .txt)"), "folder.delimited",
                        &FolderFilter::delimited);
    hidden_ = toggle(QStringLiteral("Skip hidden files and folders"), "folder.hidden", &FolderFilter::skipHidden);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(styledLabel(QStringLiteral("Only names containing"), TextStyle::body, Tone::primary, this));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("folder.name"));
    name_->setPlaceholderText(QStringLiteral("optional, e.g. 2026"));
    name_->setAccessibleName(QStringLiteral("Only names containing"));
    nameRow->addWidget(name_, 1);
    stack->addLayout(nameRow);
    // textEdited fires only for user edits, not for setText below; the text is kept as UTF-8
    // bytes.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::string value(bytes.constData(), std::size_t(bytes.size()));
        if (filter_.nameContains == value) return;
        filter_.nameContains = std::move(value);
        rescan();
    });

    auto* foundRow = new QHBoxLayout;
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("folder.progress"));
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 10);
    foundRow->addWidget(spinner_);
    summary_ = styledLabel(QString(), TextStyle::body, Tone::secondary, this);
    summary_->setObjectName(QStringLiteral("folder.found"));
    foundRow->addWidget(summary_, 1);
    stack->addLayout(foundRow);

    auto* hint = styledLabel(
        QStringLiteral("Temporary Excel files (~$…) are always skipped. Old .xls files are not read by Corvalen."),
        TextStyle::callout, Tone::secondary, this);
    hint->setObjectName(QStringLiteral("folder.hint"));
    hint->setWordWrap(true);
    hint->setFixedWidth(textWidth);
    stack->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("folder.cancel"));
    // Not auto-default, so Return goes to Add.
    cancel->setAutoDefault(false);
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("folder.add"));
    add_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    stack->addLayout(buttons);
    // Escape rejects the dialog, which is Cancel.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, [this] {
        if (!add_->isEnabled()) return;
        // Stops the walk before the model takes the folders.
        stopWalk();
        model_.addURLs(folders_, filter_);
        accept();
    });
    // Cancel and Escape both end in rejected, which stops the walk.
    connect(this, &QDialog::rejected, this, [this] { stopWalk(); });
    // The walk runs with the serial current when the pause ends.
    connect(&pause_, &QTimer::timeout, this, [this] { startWalk(serial_); });

    // The saved options are this sheet's starting point; showing it starts the first count.
    filter_ = FolderFilter::saved(model_.defaults());
    recursive_->setChecked(filter_.recursive);
    workbooks_->setChecked(filter_.xlsx);
    delimited_->setChecked(filter_.delimited);
    hidden_->setChecked(filter_.skipHidden);
    name_->setText(QString::fromStdString(filter_.nameContains));
    // Starts the pause for the first count.
    rescan();
}

// Cancels a walk still in the pool; its result is then dropped because the QPointer is null.
FolderSheet::~FolderSheet() { flag_->set(); }

// No result yet gives "Looking…"; 1 file, truncated, with 2 old files skipped gives "1 file found
// (stopped at the limit), 2 old .xls skipped".
QString FolderSheet::summaryText(const std::optional<CollectResult>& found) {
    if (!found) return QStringLiteral("Looking…");
    const auto count = static_cast<long long>(found->files.size());
    QString text = QStringLiteral("%1 file%2 found").arg(count).arg(count == 1 ? "" : "s");
    if (found->truncated) text += QStringLiteral(" (stopped at the limit)");
    if (found->legacyInFolders > 0)
        text += QStringLiteral(", %1 old .xls skipped").arg(static_cast<long long>(found->legacyInFolders));
    return text;
}

QString FolderSheet::addTitle(const std::optional<CollectResult>& found) {
    // No result yet gives "Add 0 Files".
    const long long count = found ? static_cast<long long>(found->files.size()) : 0;
    return QStringLiteral("Add %1 File%2").arg(count).arg(count == 1 ? "" : "s");
}

void FolderSheet::rescan() {
    // Only the newest scan counts: the pause starts again, and a walk still running stops.
    flag_->set();
    flag_ = freshCancelFlag();
    ++serial_;
    // found_ stays, so the last count stays shown while Add is disabled until a newer result
    // comes.
    scanning_ = true;
    pause_.start();
    refresh();
}

void FolderSheet::startWalk(std::uint64_t serial) {
    QPointer<FolderSheet> sheet(this);
    // Copies of everything the walk needs, so the worker never reads members the main thread may
    // change.
    auto folders = folders_;
    auto filter = filter_;
    auto flag = flag_;
    auto walk = walk_;
    QThreadPool::globalInstance()->start([sheet, serial, folders = std::move(folders), filter = std::move(filter),
                                          flag = std::move(flag), walk = std::move(walk)] {
        CollectResult result = walk(folders, filter, *flag);
        // The sheet is looked at only on the main thread, where it may be gone by then.
        QMetaObject::invokeMethod(
            qApp, [sheet, serial, result = std::move(result)]() mutable {
                // The QPointer is checked on the main thread, where the sheet may have been
                // destroyed meanwhile.
                if (sheet) sheet->finishWalk(serial, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void FolderSheet::finishWalk(std::uint64_t serial, CollectResult result) {
    // Stale or cancelled results are dropped and scanning_ stays true.
    if (serial != serial_ || result.cancelled) return;
    found_ = std::move(result);
    scanning_ = false;
    refresh();
}

void FolderSheet::stopWalk() {
    // Stopping the pause keeps a walk from starting after the sheet closes.
    pause_.stop();
    flag_->set();
}

void FolderSheet::hideEvent(QHideEvent* event) {
    // Hiding the sheet by any route also stops the walk.
    stopWalk();
    QDialog::hideEvent(event);
}

void FolderSheet::refresh() {
    spinner_->setVisible(scanning_);
    summary_->setText(summaryText(found_));
    add_->setText(addTitle(found_));
    // Add needs a result that is present, non-empty and not being replaced by a rescan.
    add_->setEnabled(found_ && !found_->files.empty() && !scanning_);
}

} // namespace Corvalen
