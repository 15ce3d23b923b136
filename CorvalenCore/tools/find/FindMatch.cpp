/*
 * Previewed matches are equal when inFormula agrees and every text field is equal under
 * UnicodeText::sameText, so canonically equivalent strings compare equal.
 */
#include "tools/find/FindOptions.h"

#include "platform/UnicodeText.h"

namespace Corvalen {

bool operator==(const FindMatch& a, const FindMatch& b) {
    return a.inFormula == b.inFormula && UnicodeText::sameText(a.file, b.file) &&
           UnicodeText::sameText(a.sheet, b.sheet) && UnicodeText::sameText(a.cell, b.cell) &&
           UnicodeText::sameText(a.before, b.before) && UnicodeText::sameText(a.after, b.after);
}

} // namespace Corvalen
