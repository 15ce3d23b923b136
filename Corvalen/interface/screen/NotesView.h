#pragma once
// The notes of a run or a preview, grouped by severity: per group its label with the full count,
// its explanation, at most 200 rows (laid out lazily above 50) and a line naming what is left out.
#include "output/ReportNote.h"

#include <QtWidgets/QWidget>

#include <vector>

class QVBoxLayout;

namespace Corvalen {

class NotesView final : public QWidget {
    Q_OBJECT

public:
    explicit NotesView(QWidget* parent = nullptr);
    explicit NotesView(std::vector<ReportNote> notes, QWidget* parent = nullptr);

    // Rebuilds the groups when the notes differ from those shown. With no notes the view is hidden.
    void setNotes(std::vector<ReportNote> notes);
    const std::vector<ReportNote>& notes() const { return notes_; }

private:
    void rebuild();

    std::vector<ReportNote> notes_;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace Corvalen
