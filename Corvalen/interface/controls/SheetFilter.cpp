/*
 * A checklist of sheets, grouped under file headings when perFile is set; a sheet is unchecked
 * exactly when its key is in the excluded set. refresh reads the feed and the set, rebuilds the
 * rows only when the groups change, and then updates the count and the check of each built row.
 * rebuild derives keys_ and rows_ from groups_ and puts a new Stack into the capped list; the
 * Stack is lazy from lazyFrom sheets on. A click on a toggle, on All or on None writes a new
 * excluded set.
 */
#include "interface/controls/SheetFilter.h"

#include "interface/Binding.h"
#include "interface/PlainText.h"
#include "interface/Style.h"
#include "interface/controls/ElidedCheckBox.h"
#include "interface/controls/ElidedLabel.h"
#include "interface/controls/ListParts.h"
#include "interface/controls/Stack.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

std::string sheetKey(const std::string& file, const std::string& sheet, bool perFile) {
    // Per-file keys join file and sheet with a \x01 byte, so the same sheet name in two files
    // gives two keys. Without perFile, both files share one key.
    return perFile ? file + '\x01' + sheet : sheet;
}

std::vector<std::string> sheetKeys(const std::vector<FilterGroup>& groups, bool perFile) {
    std::vector<std::string> keys;
    for (const auto& group : groups)
        for (const auto& sheet : group.sheets) keys.push_back(sheetKey(group.file, sheet, perFile));
    return keys;
}

QString sheetCountText(const std::vector<std::string>& keys, const std::set<std::string>& excluded) {
    std::size_t included = 0;
    // A key counts as included when it is absent from the set; excluded keys that match no sheet
    // do not lower the count. Keys a, b, c with {b, z} excluded give 2 of 3.
    for (const auto& key : keys) included += excluded.count(key) == 0;
    QString text = QCoreApplication::translate("SheetFilter", "%lld of %lld sheets included");
    // The first placeholder takes the included count, and the second takes the total.
    text.replace(text.indexOf(QLatin1String("%lld")), 4, QString::number(included));
    text.replace(text.indexOf(QLatin1String("%lld")), 4, QString::number(keys.size()));
    return text;
}

SheetFilter::SheetFilter(Feed<std::vector<FilterGroup>> groups, Bound<std::set<std::string>> excluded, bool perFile,
                         int maxHeight, QWidget* parent)
    : QWidget(parent), groupsFeed_(std::move(groups)), excluded_(std::move(excluded)), perFile_(perFile),
      maxHeight_(maxHeight) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    count_ = secondaryLabel(QStringLiteral("opt.sheets.count"), this);
    all_ = listButton(QCoreApplication::translate("SheetFilter", "All"), QStringLiteral("opt.sheets.all"), this);
    none_ = listButton(QCoreApplication::translate("SheetFilter", "None"), QStringLiteral("opt.sheets.none"), this);
    header->addWidget(count_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(all_, 0, Qt::AlignVCenter);
    header->addWidget(none_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    list_ = cappedList(QStringLiteral("opt.sheets.list"), this);
    column->addWidget(list_);

    connect(all_, &QPushButton::clicked, this, [this] { excluded_.set({}); });
    connect(none_, &QPushButton::clicked, this,
            [this] { excluded_.set(std::set<std::string>(keys_.begin(), keys_.end())); });

    if (groupsFeed_.observe) groupsFeed_.observe(this, [this] { refresh(); });
    if (excluded_.observe) excluded_.observe(this, [this] { refresh(); });
    refresh();
}

void SheetFilter::refresh() {
    auto groups = groupsFeed_.get();
    // The count, and every row drawn later through makeRow, reads this copy of the set.
    shownExcluded_ = excluded_.get();
    // A change of the set alone keeps the row widgets and only rechecks them.
    if (!built_ || groups != groups_) {
        groups_ = std::move(groups);
        rebuild();
    }
    count_->setText(sheetCountText(keys_, shownExcluded_));
    // A row the stack gives as null is skipped; makeRow renders each row it creates.
    for (int i = 0; i < stack_->rowCount(); ++i)
        if (QWidget* row = stack_->row(i)) renderRow(i, row);
}

void SheetFilter::rebuild() {
    built_ = true;
    keys_ = sheetKeys(groups_, perFile_);
    rows_.clear();
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
        // Per file, a heading row with sheet -1 comes before the group's sheets. Groups of 2 and 1
        // sheets give {0,-1}, {0,0}, {0,1}, {1,-1}, {1,0}.
        if (perFile_) rows_.push_back({g, -1});
        for (int s = 0; s < static_cast<int>(groups_[g].sheets.size()); ++s) rows_.push_back({g, s});
    }
    stack_ = new Stack(static_cast<int>(keys_.size()) >= lazyFrom, 2);
    std::function<int(int)> height;
    if (stack_->isLazy()) {
        // Rows come in two kinds; one of each tells their heights.
        std::unique_ptr<QWidget> heading(makeRow(perFile_ ? 0 : -1));
        ElidedCheckBox toggle(QStringLiteral("Sheet"));
        const int headingHeight = heading ? heading->sizeHint().height() : 0;
        const int toggleHeight = toggle.sizeHint().height();
        // An eager stack is given no height function.
        height = [this, headingHeight, toggleHeight](int i) {
            return rows_[i].sheet < 0 ? headingHeight : toggleHeight;
        };
    }
    stack_->setRows(
        static_cast<int>(rows_.size()), [this](int i) { return makeRow(i); }, height);
    fitList(list_, stack_, maxHeight_);
}

QWidget* SheetFilter::makeRow(int i) {
    // An index out of range gives null, as does the -1 used for sizing above.
    if (i < 0 || i >= static_cast<int>(rows_.size())) return nullptr;
    const Row row = rows_[i];
    const FilterGroup& group = groups_[row.group];
    const QString file = qText(group.file);
    if (row.sheet < 0) {
        auto* heading = new ElidedLabel(file);
        QFont font = textFont(TextStyle::caption);
        font.setBold(true);
        heading->setFont(font);
        applyTone(heading, Tone::secondary);
        heading->setContentsMargins(0, 4, 0, 0);
        return heading;
    }
    const std::string& sheetName = group.sheets[row.sheet];
    const QString sheet = qText(sheetName);
    auto* toggle = new ElidedCheckBox(sheet);
    toggle->setObjectName(QStringLiteral("opt.sheet.") + (perFile_ ? file + QLatin1Char('.') + sheet : sheet));
    toggle->setAccessibleName(perFile_ ? sheet + QStringLiteral(" in ") + file : sheet);
    const std::string key = sheetKey(group.file, sheetName, perFile_);
    // The lambda captures the key by value. A click edits a copy of the current set and writes the
    // whole set back.
    connect(toggle, &QCheckBox::clicked, this, [this, key](bool on) {
        auto excluded = excluded_.get();
        if (on)
            excluded.erase(key);
        else
            excluded.insert(key);
        excluded_.set(std::move(excluded));
        // The row and count are refreshed directly, whether or not the set has an observer.
        refresh();
    });
    // A row built after the last refresh takes its check from shownExcluded_ at once.
    renderRow(i, toggle);
    return toggle;
}

void SheetFilter::renderRow(int i, QWidget* row) {
    const Row r = rows_[i];
    // Heading rows have nothing to check.
    if (r.sheet < 0) return;
    const FilterGroup& group = groups_[r.group];
    // Only sheet rows get here, and makeRow builds those as ElidedCheckBox, which the clicked
    // connection shows to be a QCheckBox.
    showChecked(static_cast<QCheckBox*>(row),
                shownExcluded_.count(sheetKey(group.file, group.sheets[r.sheet], perFile_)) == 0);
}

} // namespace Corvalen
