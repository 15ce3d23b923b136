#include "interface/previews/PreviewPanel.h"

#include "interface/previews/PreviewBody.h"
#include "interface/previews/PreviewStyle.h"
#include "interface/previews/PreviewTexts.h"
#include "interface/previews/SelectableText.h"
#include "interface/previews/WrappingText.h"
#include "model/ToolPresentation.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Corvalen {
namespace {

QWidget* loadingRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("preview.loading"));
    const QString text = QStringLiteral("Preparing the preview\u2026");
    // One element for assistive technology: the row carries the whole text.
    row->setAccessibleName(text);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(row);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 10);
    spinner->setAccessibleName(QString());
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addWidget(previewLabel(text, QString(), TextStyle::body, Tone::secondary, false, false, row), 0,
                      Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

} // namespace

PreviewPanel::PreviewPanel(AppModel& model, Tool tool, QWidget* parent)
    : Panel(QStringLiteral("Preview"), QString(), parent), model_(&model), tool_(tool) {
    // Not an identifier of the Part's: it lets checks look inside the preview alone.
    setObjectName(QStringLiteral("preview.panel"));
    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::preview) refresh();
    });
    refresh();
}

void PreviewPanel::refresh() {
    if (!model_) return;
    const PreviewState& state = model_->preview();
    // The body is rebuilt only when the state changes; it follows the names and settings it shows itself.
    if (drawn_ && state == shown_) return;
    shown_ = state;
    drawn_ = true;
    // While a preview is made again the box keeps the height of the last one, so a change of option
    // does not pull the screen up under the pointer; the next state sets the height again.
    if (state.kind == PreviewState::Kind::loading) {
        if (content_ && isVisible()) setMinimumHeight(std::max(minimumHeight(), height()));
    } else {
        setMinimumHeight(0);
    }
    if (content_) {
        contentLayout()->removeWidget(content_);
        delete content_;
    }
    QWidget* content = nullptr;
    switch (state.kind) {
    case PreviewState::Kind::idle: {
        const std::string text = state.text.empty() ? idlePreviewSentence(runTitle(tool_)) : state.text;
        content =
            previewText(qText(text), QStringLiteral("preview.summary"), TextStyle::body, Tone::secondary, false, this);
        break;
    }
    case PreviewState::Kind::loading: content = loadingRow(this); break;
    case PreviewState::Kind::failed: {
        auto* text = new SelectableText(qText(state.text), this);
        text->setObjectName(QStringLiteral("preview.summary"));
        text->setFont(textFont(TextStyle::callout));
        applyTone(text, Tone::red);
        content = text;
        break;
    }
    case PreviewState::Kind::ready: content = new PreviewBody(*model_, state.data, this); break;
    }
    content_ = content;
    add(content_);
}

} // namespace Corvalen
