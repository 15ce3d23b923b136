#pragma once
// The notes that came with a preview, shown below its list.
#include "output/ReportNote.h"

#include <vector>

class QWidget;

namespace Corvalen {

// None when there are no notes.
QWidget* previewNotes(const std::vector<ReportNote>& notes, QWidget* parent = nullptr);

} // namespace Corvalen
