#include "interface/window/ContentView.h"

#include "interface/ReturnKey.h"
#include "interface/window/FilesPanel.h"
#include "interface/window/FolderSheet.h"
#include "interface/window/HomeView.h"
#include "interface/window/InterruptedRunBanner.h"
#include "interface/window/Sidebar.h"
#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Corvalen {

namespace {

// A sheet with a text and one default button.
QDialog* standInSheet(const QString& name, const QString& text, const QString& button, const QString& buttonName,
                      QWidget* parent) {
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(name);
    // Window-modal, so it blocks only the window it belongs to.
    sheet->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    auto* label = styledLabel(text, TextStyle::title2, Tone::primary, sheet);
    label->setWordWrap(true);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* done = new QPushButton(button, sheet);
    done->setObjectName(buttonName);
    done->setDefault(true);
    row->addWidget(done);
    column->addLayout(row);
    sheet->resize(420, 200);
    return sheet;
}

} // namespace

ContentParts ContentParts::standIns() {
    ContentParts parts;
    parts.toolView = [](AppModel& model, Tool tool, QWidget* parent) -> QWidget* {
        auto* scroll = new QScrollArea(parent);
        scroll->setObjectName(QStringLiteral("tool.view"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget(scroll);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        auto* title = styledLabel(toolTitleText(tool), TextStyle::title2, Tone::primary, content);
        title->setObjectName(QStringLiteral("tool.title"));
        column->addWidget(title);
        column->addWidget(new FilesPanel(model, tool, content));
        column->addStretch(1);
        scroll->setWidget(content);
        return scroll;
    };
    parts.helpSheet = [](Tool tool, QWidget* parent) {
        QDialog* sheet = standInSheet(QStringLiteral("help.sheet"), toolTitleText(tool), QStringLiteral("Done"),
                                      QStringLiteral("help.done"), parent);
        // The button is found by the object name handed to standInSheet.
        QObject::connect(sheet->findChild<QPushButton*>(QStringLiteral("help.done")), &QPushButton::clicked, sheet,
                         &QDialog::accept);
        return sheet;
    };
    parts.onboarding = [](std::function<void()> finish, QWidget* parent) {
        QDialog* sheet = standInSheet(QStringLiteral("onboarding.sheet"), QStringLiteral("Welcome to Corvalen"),
                                      QStringLiteral("Get Started"), QStringLiteral("onboarding.start"), parent);
        // The view does not close itself: `finish` does.
        QObject::connect(sheet->findChild<QPushButton*>(QStringLiteral("onboarding.start")), &QPushButton::clicked,
                         sheet, [finish = std::move(finish)] { finish(); });
        return sheet;
    };
    parts.folderSheet = [](AppModel& model, std::vector<std::filesystem::path> folders, QWidget* parent) -> QDialog* {
        return new FolderSheet(model, std::move(folders), parent);
    };
    return parts;
}

ContentView::ContentView(AppModel& model, ContentParts parts, QWidget* parent)
    : QWidget(parent), model_(model), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("content"));
    setMinimumSize(820, 540);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("content.split"));
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_);

    auto* sidebar = new Sidebar(model_, splitter_);
    // As wide as its longest item in the desktop's font, so no title is cut.
    const int sidebarWidth = std::max(180, sidebar->minimumSizeHint().width());
    sidebar->setMinimumWidth(sidebarWidth);
    sidebar->setMaximumWidth(std::max(240, sidebarWidth));
    splitter_->addWidget(sidebar);

    auto* detail = new QWidget(splitter_);
    detail->setObjectName(QStringLiteral("content.detail"));
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(0, 0, 0, 0);
    detail_->setSpacing(0);
    detail_->addWidget(new InterruptedRunBanner(model_, detail));
    splitter_->addWidget(detail);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // The two columns start at 1040 together, for example 180 and 860.
    splitter_->setSizes({sidebarWidth, 1040 - sidebarWidth});

    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        // Only the selection rebuilds the screen; the three sheet fields all go through
        // presentSheets, which checks every sheet at once.
        if (field == F::selection) showScreen();
        else if (field == F::helpTool || field == F::showOnboarding || field == F::pendingFolders) presentSheets();
    });
    showScreen();
}

ContentView::~ContentView() {
    // Sheets closing with the window must not write into the model any more.
    help_ = nullptr;
    onboarding_ = nullptr;
    folders_ = nullptr;
}

void ContentView::showEvent(QShowEvent* event) {
    // Queued, so presentSheets runs from the event loop after this show event has been handled.
    QWidget::showEvent(event);
    // Sheets wait for the window; the model may have asked for one before it was shown.
    QMetaObject::invokeMethod(this, [this] { presentSheets(); }, Qt::QueuedConnection);
}

void ContentView::keyPressEvent(QKeyEvent* event) {
    // Buttons outside a dialog leave Return alone; the desktop's applications press them.
    if (isReturnKey(*event))
        if (QAbstractButton* button = pressedByReturn(window()->focusWidget()); button && isAncestorOf(button)) {
            // Only a button inside this view is pressed; animateClick shows the press and then
            // emits clicked.
            button->animateClick();
            return;
        }
    QWidget::keyPressEvent(event);
}

void ContentView::showScreen() {
    const std::optional<Tool> wanted = model_.selection();
    // The same tool again keeps its screen; another one gets a new screen with fresh state.
    if (shown_ && *shown_ == wanted) return;
    if (screen_) {
        detail_->removeWidget(screen_);
        screen_->hide();
        // The old screen is detached and hidden at once but deleted only when control returns to
        // the event loop.
        screen_->deleteLater();
    }
    QWidget* detail = detail_->parentWidget();
    screen_ = wanted ? parts_.toolView(model_, *wanted, detail) : new HomeView(model_, detail);
    detail_->addWidget(screen_, 1);
    screen_->show();
    shown_ = wanted;
}

void ContentView::closeSheet(QPointer<QDialog>& sheet) {
    QPointer<QDialog> closing = sheet;
    sheet = nullptr; // its finished signal then no longer speaks for the model
    if (closing) {
        // done emits finished, whose handler finds the slot already cleared and returns without
        // touching the model.
        closing->done(QDialog::Rejected);
        closing->deleteLater();
    }
}

void ContentView::presentSheets() {
    const std::optional<Tool> help = model_.helpTool();
    // A help request for another tool closes the open sheet, so one for the new tool opens below.
    if (help_ && help != helpShown_) closeSheet(help_);
    if (!model_.showOnboarding() && onboarding_) closeSheet(onboarding_);
    if (!model_.pendingFolders() && folders_) closeSheet(folders_);
    // Closing happens even while hidden; opening waits until the view is shown, and showEvent
    // calls back here.
    if (!isVisible()) return;

    // The slot is taken by reference and is always one of this object's members, so the handler
    // compares with the current slot, not a copy.
    const auto present = [this](QPointer<QDialog>& slot, QDialog* sheet, auto closed) {
        slot = sheet;
        connect(sheet, &QDialog::finished, this, [this, &slot, sheet, closed] {
            if (slot != sheet) return; // closed by the model
            slot = nullptr;
            sheet->deleteLater();
            closed();
        });
        // open shows the sheet window-modal and returns at once, unlike exec.
        sheet->open();
    };
    if (help && !help_) {
        // Remembers the tool this sheet was built for, so a later change of helpTool is noticed
        // above.
        helpShown_ = help;
        present(help_, parts_.helpSheet(*help, window()), [this] { model_.setHelpTool(std::nullopt); });
    }
    if (model_.showOnboarding() && !onboarding_) {
        // Get Started also records in the defaults that onboarding is done; dismissing the sheet
        // any other way only hides it for now.
        auto finish = [this] {
            model_.defaults().setBool(AppModel::onboardedKey, true);
            model_.setShowOnboarding(false);
        };
        present(onboarding_, parts_.onboarding(finish, window()), [this] { model_.setShowOnboarding(false); });
    }
    // The sheet closes as soon as the model's pending folders are cleared, whether the sheet or
    // the model cleared them.
    if (model_.pendingFolders() && !folders_) {
        present(folders_, parts_.folderSheet(model_, *model_.pendingFolders(), window()),
                [this] { model_.setPendingFolders(std::nullopt); });
    }
}

} // namespace Corvalen
