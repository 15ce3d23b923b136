#include "model/AppModel.h"

#include "model/MainThread.h"
#include "model/MakePreview.h"
#include "model/PreviewWork.h"

#include <QtCore/QPointer>

namespace Corvalen {

namespace {

// The column pickers offer at most this many columns.
constexpr std::int64_t headerColumnLimit = 500;

struct HeaderRequest {
    std::filesystem::path file;
    std::optional<std::string> sheet;
    std::int64_t headerRow = 0;
};

struct KeyRequest {
    std::filesystem::path fileA;
    std::filesystem::path fileB;
    std::optional<std::string> sheetA;
    std::optional<std::string> sheetB;
    std::int64_t headerRows = 0;
    std::string signature;
};

// The files, sheets and header row a Compare key is suggested for.
std::string keySignature(const KeyRequest& key) {
    return key.fileA.string() + "|" + key.fileB.string() + "|" + key.sheetA.value_or("") + "|" +
           key.sheetB.value_or("") + "|" + std::to_string(key.headerRows);
}

} // namespace

void AppModel::refreshColumns() {
    if (services_.refreshColumns) services_.refreshColumns();
    PreviewWork& work = previewWork();
    // A slower read of an earlier request must never overwrite this one's columns.
    work.columnsFlag->set();
    work.columnsFlag = freshCancelFlag();

    // The first file gives the header; Compare's key wants to know whether there are exactly two.
    const auto usable = Corvalen::usableFiles(fileListView(), 3);
    std::optional<HeaderRequest> header;
    if (selection_ && !usable.empty()) {
        switch (*selection_) {
        case Tool::split:
            if (split_.mode == SplitMode::byColumn) header = HeaderRequest{usable[0], split_.sheet, split_.headerRows};
            break;
        case Tool::compare:
            header = HeaderRequest{usable[0], compare_.sameNames ? std::nullopt : compare_.sheetA, compare_.headerRows};
            break;
        case Tool::clean: header = HeaderRequest{usable[0], std::nullopt, clean_.headerRows}; break;
        default: break;
        }
    }
    if (!header) {
        if (!columns_.empty()) setColumns({});
        return;
    }

    std::optional<KeyRequest> key;
    if (*selection_ == Tool::compare && usable.size() == 2) {
        KeyRequest request{usable[0], usable[1], std::nullopt, std::nullopt, compare_.headerRows, {}};
        if (!compare_.sameNames) {
            request.sheetA = compare_.sheetA;
            request.sheetB = compare_.sheetB;
        }
        request.signature = keySignature(request);
        if (request.signature != autoKeySignature_) key = std::move(request);
    }

    QPointer<AppModel> weak(this);
    work.columns.start([header = *header, key = std::move(key), engine = services_.previews, flag = work.columnsFlag,
                        weak] {
        RunControl control;
        control.isCancelled = [flag] { return flag->isSet(); };
        std::vector<ColumnInfo> columns;
        std::optional<std::int64_t> suggested;
        // The reads answer an empty list and no key for anything unreadable; whatever else goes
        // wrong (memory) must not end the application either.
        try {
            columns = engine.headerColumns(header.file, header.sheet, header.headerRow, headerColumnLimit, control);
            if (key)
                suggested = engine.compareColumns(key->fileA, key->fileB, key->sheetA, key->sheetB, key->headerRows,
                                                  previewRowLimit, control);
        } catch (...) {
            columns.clear();
            suggested.reset();
        }
        std::optional<std::string> signature;
        if (key) signature = key->signature;
        onMainThread([weak, flag, columns = std::move(columns), signature, suggested]() mutable {
            AppModel* model = weak.data();
            if (!model || flag->isSet()) return;
            model->applyColumns(std::move(columns), signature, suggested);
        });
    });
}

void AppModel::applyColumns(std::vector<ColumnInfo> columns, const std::optional<std::string>& keySignature,
                            std::optional<std::int64_t> suggestedKey) {
    setColumns(std::move(columns));
    if (!keySignature) return;
    autoKeySignature_ = *keySignature;
    // A suggestion never overwrites keys the user chose; it is an ordinary change of the settings.
    if (suggestedKey && compare_.keys.empty()) updateCompare([&](CompareSettings& s) { s.keys = {*suggestedKey}; });
}

} // namespace Corvalen
