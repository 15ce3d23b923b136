/*
 * Shows the model's interrupted-run notice in a tinted frame, visible only while the model holds
 * one. The constructor mixes the background colour once, builds the row of symbol, text and
 * Dismiss, and connects to the model's changed signal. Dismiss clears the notice in the model; the
 * banner then hides through refresh when the model reports that field.
 */
#include "interface/window/InterruptedRunBanner.h"

#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace Corvalen {

InterruptedRunBanner::InterruptedRunBanner(AppModel& model, QWidget* parent) : QFrame(parent), model_(model) {
    setObjectName(QStringLiteral("notice.interruptedRun"));
    setAutoFillBackground(true);
    QPalette shade = palette();
    QColor orange = toneColor(Tone::orange);
    // The 12% alpha is used only for the hand mix below; the colour set on the palette is opaque.
    orange.setAlphaF(0.12f);
    // Blended over the window colour: the banner's background is drawn opaque.
    const QColor base = shade.color(QPalette::Window);
    // Each channel is over × alpha + under × (1 − alpha), cut to an int: 255 over 236 at 0.12
    // gives 30.6 + 207.68, so 238.
    const auto mix = [&](int over, int under) { return int(over * orange.alphaF() + under * (1 - orange.alphaF())); };
    shade.setColor(QPalette::Window, QColor(mix(orange.red(), base.red()), mix(orange.green(), base.green()),
                                            mix(orange.blue(), base.blue())));
    setPalette(shade);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* symbol = new QLabel(this);
    setLabelSymbol(symbol, QStringLiteral("exclamationmark.triangle.fill"), TextStyle::callout, Tone::orange);
    row->addWidget(symbol, 0, Qt::AlignTop);
    text_ = styledLabel(QString(), TextStyle::callout, Tone::primary, this);
    text_->setObjectName(QStringLiteral("notice.interruptedRun.text"));
    text_->setWordWrap(true);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text_, 1, Qt::AlignTop);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    dismiss->setObjectName(QStringLiteral("notice.interruptedRun.dismiss"));
    row->addWidget(dismiss, 0, Qt::AlignTop);
    // The banner does not hide itself here; it waits for the model's change report.
    connect(dismiss, &QPushButton::clicked, this, [this] { model_.setInterruptedRunNotice(std::nullopt); });

    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::interruptedRunNotice) refresh();
    });
    refresh();
}

void InterruptedRunBanner::refresh() {
    const auto& notice = model_.interruptedRunNotice();
    setVisible(notice.has_value());
    text_->setText(notice ? QString::fromStdString(*notice) : QString());
}

} // namespace Corvalen
