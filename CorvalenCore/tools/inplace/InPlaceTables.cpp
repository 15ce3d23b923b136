/*
 * Reads the table parts related to one sheet and returns, for each, its cell range, its header and
 * totals row counts and the sheet columns whose totals cell holds a label. Any table whose
 * relationship, entry, XML or ref attribute cannot be used is left out, and a failure to read the
 * sheet's relationships yields no tables at all.
 */
#include "tools/inplace/InPlaceRewriter.h"

#include "package/XElement.h"
#include "workbook/RelType.h"

#include <charconv>

namespace Corvalen {

namespace {

// Cap on the inflated size of a table part: 256 shifted left by 20 bits, 256 MiB.
constexpr std::uint64_t wholePartLimit = std::uint64_t{256} << 20;

// A decimal integer with an optional sign; `fallback` for anything else.
std::int64_t integerOr(const std::optional<std::string>& text, std::int64_t fallback) {
    if (!text || text->empty()) return fallback;
    std::string_view digits = *text;
    // std::from_chars accepts a leading minus but not a plus, so a plus is stripped by hand.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // A lone "+" leaves no digits and trailing text such as "3x" stops short of end; both give the
    // fallback.
    return ec == std::errc() && ptr == end && !digits.empty() ? value : fallback;
}

} // namespace

std::vector<TableRange> InPlaceRewriter::readTables(const SourceWorkbook& workbook, const SheetRef& sheet) {
    const OPCPackage& package = workbook.package();
    std::vector<TableRange> tables;
    std::vector<Relationship> rels;
    try {
        rels = package.relationships(sheet.part).ofType(RelType::table);
    } catch (const std::exception&) {
        return {};
    }
    for (const Relationship& rel : rels) {
        if (!rel.part) continue;
        const ZipArchive::Entry* entry = package.zip().entry(*rel.part);
        if (entry == nullptr) continue;
        try {
            const XElement root = XElement::parse(package.zip().entryData(*entry, wholePartLimit),
                                                  package.partLabel(*rel.part));
            const std::optional<std::string> refText = root.attr("ref");
            const std::optional<CellRange> ref = refText ? A1::parseRange(*refText) : std::nullopt;
            if (!ref) continue;
            // Absent counts default to one header row and no totals row.
            TableRange table{*ref, integerOr(root.attr("headerRowCount"), 1), integerOr(root.attr("totalsRowCount"), 0),
                             {}};
            // Totals labels matter only when the table has a totals row, so the columns are read
            // only then.
            if (table.totalsRows > 0)
                if (const std::optional<XElement> columns = root.child("tableColumns")) {
                    std::int64_t i = 0;
                    for (const XElement& column : columns->children("tableColumn")) {
                        // The i-th tableColumn is the i-th column of the range: in a table
                        // starting at c1, a label on the third column records c1 + 2.
                        if (column.attr("totalsRowLabel")) table.totalsLabelCols.insert(ref->c1 + i);
                        ++i;
                    }
                }
            tables.push_back(std::move(table));
        } catch (const std::exception&) {
        }
    }
    return tables;
}

} // namespace Corvalen
