#include "interface/previews/PreviewNotes.h"

#include "interface/previews/PreviewStyle.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

QWidget* previewNotes(const std::vector<ReportNote>& notes, QWidget* parent) {
    if (notes.empty()) return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("preview.notes"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const ReportNote& note : notes) {
        std::string line = note.file;
        if (note.sheet && !note.sheet->empty()) line += (line.empty() ? "" : " / ") + *note.sheet;
        line += (line.empty() ? "" : ": ") + note.message;
        QLabel* label = previewLabel(qText(line), QStringLiteral("preview.note"), TextStyle::callout, Tone::primary,
                                     false, true, box);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    return box;
}

} // namespace Corvalen
