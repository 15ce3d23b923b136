/*
 * Puts together one tool's screen: a header and a divider, then a scroll area whose column holds
 * the panels the ToolScreenParts factories build, the result area around a ResultView and the
 * privacy note, then a divider and the RunBar. The result area is shown only while the model holds
 * a result. When the model's result serial changes after the screen has appeared, the column
 * scrolls to the result's bottom with an animation. It then follows changes in the scroll range
 * for up to two seconds, unless the user acts on the scroll bar. Return and drops go to Run and to
 * the dropped part.
 */
#include "interface/screen/ToolView.h"

#include "interface/Binding.h"
#include "interface/DroppedFiles.h"
#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/ReturnKey.h"
#include "interface/Style.h"
#include "interface/screen/ElidedLine.h"
#include "interface/screen/ResultView.h"
#include "interface/panels/OptionsPanel.h"
#include "interface/previews/PreviewPanel.h"
#include "interface/screen/RunBar.h"
#include "interface/window/FilesPanel.h"
#include "model/ToolPresentation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Corvalen {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The Help click captures the model by reference, so the model must outlive the button; the
// connection's context is the button, so it goes away with it.
QWidget* header(AppModel& model, Tool tool, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 12, 20, 12);

    auto* icon = new QLabel(row);
    // The icon is two pixels taller than the title style's text.
    setSymbol(icon, qText(toolSymbol(tool)), textPixels(TextStyle::title2) + 2, toneColor(Tone::accent));
    icon->setProperty("tone", toneName(Tone::accent));
    icon->setAccessibleName(QString());
    layout->addWidget(icon);

    auto* texts = new QWidget(row);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = plainLabel(qText(toolTitle(tool)), texts);
    title->setObjectName(QStringLiteral("tool.title"));
    QFont titleFont = textFont(TextStyle::title2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    markHeading(title);
    column->addWidget(title);
    auto* description = new ElidedLine(Qt::ElideRight, texts);
    description->setObjectName(QStringLiteral("tool.description"));
    description->setText(qText(toolDescription(tool)));
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    applyTextStyle(description, TextStyle::callout);
    applyTone(description, Tone::secondary);
    column->addWidget(description);
    layout->addWidget(texts, 1);

    auto* help = new QPushButton(QStringLiteral("Help"), row);
    help->setObjectName(QStringLiteral("tool.help"));
    help->setAccessibleName(QStringLiteral("Help for ") + qText(toolTitle(tool)));
    help->setAutoDefault(false);
    setSymbol(help, QStringLiteral("questionmark.circle"), toneColor(Tone::primary));
    QObject::connect(help, &QPushButton::clicked, help, [&model, tool] { model.setHelpTool(tool); });
    layout->addWidget(help);
    return row;
}

} // namespace

ToolScreenParts ToolScreenParts::standard() {
    ToolScreenParts parts;
    parts.filesPanel = [](AppModel& model, Tool tool) -> QWidget* { return new FilesPanel(model, tool); };
    parts.optionsPanel = [](AppModel& model, Tool tool) -> QWidget* { return Corvalen::optionsPanel(model, tool); };
    parts.previewPanel = [](AppModel& model, Tool tool) -> QWidget* { return new PreviewPanel(model, tool); };
    parts.appeared = [](AppModel& model) { model.inputsChanged(); };
    // No second argument is given to addURLs.
    parts.dropped = [](AppModel& model, std::vector<std::filesystem::path> files) {
        model.addURLs(std::move(files), std::nullopt);
    };
    return parts;
}

// Made once, on the first call. A ToolView copies its parts when it is built, so a change made
// here later reaches only screens built after it.
ToolScreenParts& toolScreenParts() {
    static ToolScreenParts parts = ToolScreenParts::standard();
    return parts;
}

ToolView::ToolView(AppModel& model, Tool tool, QWidget* parent) : ToolView(model, tool, toolScreenParts(), parent) {}

ToolView::ToolView(AppModel& model, Tool tool, const ToolScreenParts& parts, QWidget* parent)
    : QWidget(parent), model_(model), tool_(tool), parts_(parts) {
    setObjectName(QStringLiteral("tool.view"));
    setAcceptDrops(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(header(model_, tool_, this));
    root->addWidget(divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("tool.scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("tool.column"));
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(14);
    // The panels are built in the order files, options, preview; an empty factory, or one that
    // returns null, adds nothing.
    for (const auto* make : {&parts_.filesPanel, &parts_.optionsPanel, &parts_.previewPanel})
        if (*make)
            if (QWidget* part = (*make)(model_, tool_)) content->addWidget(part);

    // The wrapper, not the ResultView, is what renderResult shows and hides.
    resultArea_ = new QWidget(column);
    resultArea_->setObjectName(QStringLiteral("corvalen.result"));
    auto* resultLayout = new QVBoxLayout(resultArea_);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(new ResultView(model_, resultArea_));
    content->addWidget(resultArea_);

    QLabel* privacy = plainLabel(qText(privacyNote()), column);
    privacy->setObjectName(QStringLiteral("tool.privacy"));
    privacy->setWordWrap(true);
    applyTextStyle(privacy, TextStyle::footnote);
    applyTone(privacy, Tone::secondary);
    content->addWidget(privacy);
    content->addStretch(1);
    scroll_->setWidget(column);
    root->addWidget(scroll_, 1);

    root->addWidget(divider(this));
    runBar_ = new RunBar(model_, tool_, this);
    root->addWidget(runBar_);

    renderOn(model_, this, {AppModel::Field::report, AppModel::Field::errorText, AppModel::Field::wasCancelled},
             [this] { renderResult(); });
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        // Changes to other fields, changes before the screen has appeared and a serial already
        // seen do not start a scroll.
        if (field != AppModel::Field::resultSerial || !appeared_ || model_.resultSerial() == seenSerial_) return;
        seenSerial_ = model_.resultSerial();
        followingResult_ = true;
        followClock_.start();
        // After the new result has been laid out.
        QTimer::singleShot(0, this, [this] { scrollToResult(true); });
    });
    QScrollBar* bar = scroll_->verticalScrollBar();
    // While following and within 2000 ms of the new result, each change of range jumps to the
    // result without animation. A change after that ends the following instead: a preview rebuilt
    // 800 ms later is followed, one at 2.5 s is not.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (!followingResult_ || followClock_.elapsed() > 2000) {
            followingResult_ = false;
            return;
        }
        scrollToResult(false);
    });
    // Any action on the scroll bar, such as its arrows or dragging its handle, ends the following
    // so the view stops pulling the user back.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { followingResult_ = false; });
}

void ToolView::renderResult() { resultArea_->setVisible(ResultView::hasResult(model_)); }

void ToolView::scrollToResult(bool animated) {
    // With no result shown there is nothing to scroll to.
    if (!resultArea_->isVisible()) return;
    // The column's layout is brought up to date first, so the result area's position and height
    // are current.
    if (QWidget* column = scroll_->widget(); column && column->layout()) column->layout()->activate();
    // The scroll area learns the column's new height from posted layout requests; without them the
    // bar's range is that of the screen before the result grew.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The target puts the result's bottom edge at the viewport's bottom: a bottom at y 1200 in a
    // viewport 500 high gives 700, clamped to the bar's range, so a short column gives 0.
    const QPoint bottom = resultArea_->mapTo(scroll_->widget(), QPoint(0, resultArea_->height()));
    const int target = std::clamp(bottom.y() - scroll_->viewport()->height(), bar->minimum(), bar->maximum());
    // The pointer turns null once a finished animation has deleted itself, so only an animation
    // still going is stopped.
    if (scrolling_) scrolling_->stop();
    if (!animated) {
        bar->setValue(target);
        return;
    }
    // A new animation each time, owned by the view and deleted when it stops.
    scrolling_ = new QPropertyAnimation(bar, "value", this);
    scrolling_->setDuration(250);
    scrolling_->setEndValue(target);
    scrolling_->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToolView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from being minimised shows spontaneously; that is no new screen.
    if (appeared_ || event->spontaneous()) return;
    appeared_ = true;
    // The serial is taken at first appearance, so a result already in the model does not start a
    // scroll.
    seenSerial_ = model_.resultSerial();
    if (parts_.appeared) parts_.appeared(model_);
}

void ToolView::keyPressEvent(QKeyEvent* event) {
    // As in a dialog: Return goes to the default button unless the focused control takes it; a
    // focused button is pressed by the window around the screen.
    QPushButton* run = runBar_->runButton();
    if (isReturnKey(*event) && !pressedByReturn(window()->focusWidget()) && run->isEnabled() && run->isVisible()) {
        // animateClick shows the press and then emits clicked, which starts the run through the
        // bar's connection.
        run->animateClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToolView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted, so other drags cannot drop here.
    if (event->mimeData() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ToolView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ToolView::dropEvent(QDropEvent* event) {
    auto files = droppedFiles(event->mimeData());
    // With no dropped part, or no files in the drop, nothing is added, but the drop is still
    // accepted.
    if (parts_.dropped && !files.empty()) parts_.dropped(model_, std::move(files));
    event->acceptProposedAction();
}

} // namespace Corvalen
