/*
 * Compares report notes by severity, sheet presence and text, and finds whether a list already
 * holds one.
 */
#include "output/ReportNote.h"

#include "platform/UnicodeText.h"

#include <algorithm>

namespace Corvalen {

bool operator==(const ReportNote& a, const ReportNote& b) {
    // Presence is compared first, so a note with sheet "" differs from one with no sheet.
    if (a.severity != b.severity || a.sheet.has_value() != b.sheet.has_value()) return false;
    return UnicodeText::sameText(a.file, b.file) && UnicodeText::sameText(a.message, b.message) &&
           (!a.sheet || UnicodeText::sameText(*a.sheet, *b.sheet));
}

bool ReportNote::isListed(const std::vector<ReportNote>& notes, const ReportNote& note) {
    // A linear search using operator==.
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

} // namespace Corvalen
