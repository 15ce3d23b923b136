/*
 * Builds the user-facing sentences for rows and the toolbar from plain counts and an inspection
 * result, making each noun plural unless its count is exactly 1.
 */
#include "interface/window/FileRowTexts.h"

#include <QtCore/QStringList>

namespace Corvalen {

QString inspectionSummary(const WorkbookInspection& inspection) {
    const auto sheets = static_cast<long long>(inspection.sheets.size());
    // Only a count of 1 is singular, so 0 gives "0 sheets".
    QString text = QStringLiteral("%1 sheet%2").arg(sheets).arg(sheets == 1 ? "" : "s");
    if (!inspection.features.empty()) {
        QStringList features;
        for (const auto& feature : inspection.features) features << QString::fromStdString(feature);
        // With 3 sheets and features "macros" and "tables" this gives "3 sheets · has macros,
        // tables"; no features leaves just the sheet count.
        text += QStringLiteral(" · has ") + features.join(QStringLiteral(", "));
    }
    return text;
}

QString usableCountText(std::int64_t usable) {
    // Zero gives an empty text, so the toolbar count shows nothing.
    if (usable == 0) return QString();
    return QStringLiteral("%1 file%2").arg(static_cast<long long>(usable)).arg(usable == 1 ? "" : "s");
}

QString cloudRowText(std::int64_t count) {
    return QStringLiteral("%1 file%2 in iCloud and not on this Mac yet.")
        .arg(static_cast<long long>(count))
        .arg(count == 1 ? QStringLiteral(" is") : QStringLiteral("s are"));
}

QString legacyFormatText() {
    return QStringLiteral("Old .xls format. Open it in Excel and choose File > Save As > Excel Workbook (.xlsx).");
}

QString openInExcelText() { return QStringLiteral("Open in Excel: Corvalen uses the last saved version."); }

} // namespace Corvalen
