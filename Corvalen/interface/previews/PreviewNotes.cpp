/*
 * Gives a NotesView of a preview's notes, or null when there are none.
 */
#include "interface/previews/PreviewNotes.h"

#include "interface/screen/NotesView.h"

namespace Corvalen {

QWidget* previewNotes(const std::vector<ReportNote>& notes, QWidget* parent) {
    if (notes.empty()) return nullptr;
    return new NotesView(notes, parent);
}

} // namespace Corvalen
