/*
 * Builds the bar's two rows, the folder button, the output path, the progress bar, Cancel and Run
 * above and the progress text and the status line below, and wires their clicks to the model. The
 * constructor hands render to renderOn, and render sets every part of the bar from the model's
 * current state. render asks for the run blocker once and uses that answer for both Run's enabled
 * state and the status line. While a run goes, Cancel and the progress widgets show and the status
 * line hides; when idle it is the other way round. Cancelling only sets the flag the model hands
 * out.
 */
#include "interface/screen/RunBar.h"

#include "interface/Binding.h"
#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/Style.h"
#include "interface/screen/ElidedLine.h"
#include "model/RunBarTexts.h"
#include "model/ToolPresentation.h"

#include <QtGui/QKeySequence>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace Corvalen {

namespace {

// The bar's range is 0 to this value, so progress moves in tenths of a percent: a fraction of
// 0.4567 becomes lround(456.7) = 457.
constexpr int progressSteps = 1000;


} // namespace

RunBar::RunBar(AppModel& model, Tool tool, QWidget* parent) : QWidget(parent), model_(model), tool_(tool) {
    setObjectName(QStringLiteral("run.bar"));
    setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(20, 10, 20, 10);
    rows->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    choose_ = new QPushButton(mnemonicFree(qText(RunBarTexts::outputFolderButton)), this);
    choose_->setObjectName(QStringLiteral("output.choose"));
    choose_->setAccessibleName(qText(RunBarTexts::outputFolderLabel));
    // Not auto-default, so focusing this button never makes it take Return; only Run is the
    // default button.
    choose_->setAutoDefault(false);
    setSymbol(choose_, QStringLiteral("folder"), toneColor(Tone::primary));
    connect(choose_, &QPushButton::clicked, this, [this] { model_.chooseOutputFolder(); });
    first->addWidget(choose_);

    path_ = new ElidedLine(Qt::ElideMiddle, this);
    path_->setObjectName(QStringLiteral("output.path"));
    // Gives up its width before anything else in the row.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    first->addWidget(path_, 1);
    first->addStretch(0);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("run.progress"));
    progress_->setAccessibleName(qText(RunBarTexts::progressLabel));
    progress_->setRange(0, progressSteps);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(150);
    first->addWidget(progress_);

    cancel_ = new QPushButton(qText(RunBarTexts::cancel), this);
    cancel_->setObjectName(QStringLiteral("run.cancel"));
    cancel_->setAccessibleName(qText(RunBarTexts::cancelLabel));
    cancel_->setAutoDefault(false);
    // Cancel is hidden while no run goes, so this shortcut does something only during a run.
    cancel_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelRun(); });
    first->addWidget(cancel_);

    const QString title = mnemonicFree(qText(runTitle(tool_)));
    run_ = new QPushButton(title, this);
    run_->setObjectName(QStringLiteral("run.button"));
    run_->setAccessibleName(qText(runTitle(tool_)));
    // The screen's default button, drawn in the accent colour; the screen gives it Return.
    run_->setDefault(true);
    run_->setProperty("prominent", true);
    run_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // The width is the larger of 70 pixels and what the title needs, and the fixed policy keeps
    // the row from stretching or squeezing it.
    run_->setMinimumWidth(std::max(70, run_->sizeHint().width()));
    run_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyProminence(run_);
    connect(run_, &QPushButton::clicked, this, [this] { startRun(); });
    first->addWidget(run_);
    rows->addLayout(first);

    progressText_ = new ElidedLine(Qt::ElideMiddle, this);
    progressText_->setObjectName(QStringLiteral("run.progressText"));
    applyTextStyle(progressText_, TextStyle::caption);
    applyTone(progressText_, Tone::secondary);
    rows->addWidget(progressText_);

    status_ = plainLabel(QString(), this);
    status_->setObjectName(QStringLiteral("run.blocker"));
    status_->setWordWrap(true);
    applyTextStyle(status_, TextStyle::callout);
    // At most four lines; a QLabel cannot end a clipped text with an ellipsis.
    status_->setMaximumHeight(4 * status_->fontMetrics().lineSpacing());
    rows->addWidget(status_);

    renderOn(model_, this, {}, [this] { render(); });
}

void RunBar::startRun() { model_.startRun(); }

void RunBar::cancelRun() {
    // With no run the model's flag is empty and nothing happens.
    if (const SharedCancelFlag flag = model_.cancelFlag()) flag->set();
}

void RunBar::render() {
    const bool running = model_.isRunning();
    // Asked once: this one answer decides both Run and the status line.
    const std::optional<std::string> blocker = model_.runBlocker();

    // Cancel takes Run's place while a run goes, and the focus goes with the place: a run started
    // from Run (with the mouse or the keyboard) leaves the focus in the bar instead of sending it on
    // to the next control of the window.
    if (running) {
        // Cancel is shown before the focus moves to it, because a hidden widget cannot take focus.
        cancel_->setVisible(true);
        if (run_->hasFocus()) cancel_->setFocus(Qt::OtherFocusReason);
        run_->setEnabled(!blocker);
        choose_->setEnabled(false);
    } else {
        choose_->setEnabled(true);
        run_->setEnabled(!blocker);
        // Run is enabled before the focus is handed on, and Cancel is hidden only after the focus
        // has left it; hiding the focused widget first would let Qt send the focus elsewhere. A
        // blocked Run sends the focus to the folder button instead.
        if (cancel_->hasFocus()) (run_->isEnabled() ? run_ : choose_)->setFocus(Qt::OtherFocusReason);
        cancel_->setVisible(false);
    }
    const OutputPathLine line = outputPathLine(model_.outputFolder(), model_.unavailableOutput());
    path_->setText(qText(line.text));
    applyTone(path_, toneNamed(line.tone));
    setPlainToolTip(path_, qText(line.toolTip));

    progress_->setVisible(running);
    if (running) {
        // A non-finite progress shows as empty, and values outside 0..1 are clamped: 1.2 gives
        // 1000 and -0.1 gives 0. The spoken value is still made from the raw progress.
        const double fraction = std::isfinite(model_.progress()) ? std::clamp(model_.progress(), 0.0, 1.0) : 0.0;
        progress_->setValue(static_cast<int>(std::lround(fraction * progressSteps)));
        const QString value = qText(progressValueText(model_.progress()));
        progress_->setProperty("accessibleValueText", value);
        progress_->setAccessibleDescription(value);
    }

    progressText_->setVisible(running);
    status_->setVisible(!running);
    if (running) {
        progressText_->setText(qText(model_.progressText()));
        // The status line is hidden during a run, so its text is left as it was.
        return;
    }
    if (blocker) {
        const QString text = qText(*blocker);
        status_->setText(text);
        // The reason can be selected and copied, and the tooltip holds all of it when the label
        // clips it at four lines.
        status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setPlainToolTip(status_, text);
        applyTone(status_, model_.showsRunBlocker() ? Tone::red : Tone::secondary);
    } else {
        status_->setText(qText(RunBarTexts::reassurance));
        // The tooltip is cleared and selection turned off, so nothing from an earlier blocker
        // stays on the reassurance.
        status_->setTextInteractionFlags(Qt::NoTextInteraction);
        setPlainToolTip(status_, QString());
        applyTone(status_, Tone::secondary);
    }
}

} // namespace Corvalen
