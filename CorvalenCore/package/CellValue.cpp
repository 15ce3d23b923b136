/*
 * Turns a CellValue into text and compares two of them by kind first; the empty kind gives an
 * empty string and equals any other empty value.
 */
#include "package/CellValue.h"

#include "package/Cell.h"

namespace Corvalen {

std::string CellValue::text() const {
    switch (kind_) {
    // Numbers take Cell::numberText's form, so 2.0 gives "2".
    case Kind::number: return Cell::numberText(number_);
    case Kind::string:
    case Kind::error: return text_;
    case Kind::boolean: return boolean_ ? "TRUE" : "FALSE";
    case Kind::empty: break;
    }
    return {};
}

bool operator==(const CellValue& a, const CellValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case CellValue::Kind::number: return a.number_ == b.number_;
    case CellValue::Kind::string:
    case CellValue::Kind::error: return a.text_ == b.text_;
    case CellValue::Kind::boolean: return a.boolean_ == b.boolean_;
    case CellValue::Kind::empty: break;
    }
    return true;
}

} // namespace Corvalen
