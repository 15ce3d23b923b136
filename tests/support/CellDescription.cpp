/*
 * Writes every field of a Cell on one line for exact comparison: position, style, type code and
 * value first. When the cell has an extension, its formula parts, inline text, extra attributes,
 * new string and other type follow. Absent optional parts print as (none), so they differ from
 * empty strings.
 */
#include "CellDescription.h"

namespace Corvalen::TestSupport {

std::string describeCell(const Cell& cell) {
    std::string out = "r" + std::to_string(cell.rowS) + " c" + std::to_string(cell.colS) + " s" +
                      std::to_string(cell.styleS) + " t" + std::to_string(cell.tcode);
    out += cell.v ? " v'" + cell.v.str() + "'" : " v(none)";
    if (cell.ext) {
        const CellExt& e = *cell.ext;
        if (e.formula) {
            out += " f'" + e.formula->text + "'";
            out += " ft" + (e.formula->type ? "'" + *e.formula->type + "'" : std::string("(none)"));
            out += " ref" + (e.formula->ref ? "'" + *e.formula->ref + "'" : std::string("(none)"));
            out += " si" + (e.formula->si ? "'" + *e.formula->si + "'" : std::string("(none)"));
            for (const XAttr& a : e.formula->other) out += " f@" + a.name + "='" + a.value + "'";
        }
        if (e.inlineRaw) out += " is'" + *e.inlineRaw + "'";
        for (const XAttr& a : e.extra) out += " @" + a.name + "='" + a.value + "'";
        if (e.newString) out += " new'" + *e.newString + "'";
        if (e.otherType) out += " other'" + *e.otherType + "'";
        // An extension that exists but reports itself empty is marked, so an allocated but empty
        // extension shows up in comparisons.
        if (e.isEmpty()) out += " (empty ext)";
    }
    return out;
}

} // namespace Corvalen::TestSupport
