#pragma once
// A model on scratch folders with a preview panel over it, and readers of what the panel shows.
#include "ModelTestSupport.h"

#include "interface/previews/PreviewBody.h"
#include "interface/previews/PreviewList.h"
#include "interface/previews/PreviewPanel.h"
#include "interface/previews/PreviewRows.h"
#include "interface/previews/SelectableText.h"
#include "interface/previews/WrappingText.h"
#include "model/AppModel.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace Corvalen::Testing {

class PreviewFixture : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::filesystem::path out = scratch / "out";
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PreviewPanel> panel;
    // A body on its own: the model replaces its preview state on every change of settings, while a
    // ready body follows the settings it reads without a new preview.
    std::unique_ptr<PreviewBody> body;
    QWidget* shown = nullptr;

    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        std::filesystem::create_directories(out);
        ModelServices services;
        services.defaults = UserDefaults::inFile(QString::fromStdString((scratch / "settings.ini").string()));
        services.journalDirectory = scratch / "runs";
        services.schedulePreview = [] {};
        services.refreshColumns = [] {};
        model = std::make_unique<AppModel>(std::move(services));
    }

    void TearDown() override {
        body.reset();
        panel.reset();
        model.reset();
        QCoreApplication::processEvents();
    }

    PreviewPanel& show(Tool tool, PreviewState state) {
        model->setPreview(std::move(state));
        panel = std::make_unique<PreviewPanel>(*model, tool);
        panel->resize(640, panel->sizeHint().height());
        panel->show();
        shown = panel.get();
        QCoreApplication::processEvents();
        return *panel;
    }

    PreviewBody& showBody(PreviewData data) {
        body = std::make_unique<PreviewBody>(*model, std::make_shared<const PreviewData>(std::move(data)));
        body->resize(640, body->sizeHint().height());
        body->show();
        shown = body.get();
        QCoreApplication::processEvents();
        return *body;
    }

    // Files already in the output folder; waits until the model has read their names.
    void outputHolds(const std::vector<std::string>& names) {
        for (const auto& name : names) std::ofstream(out / name) << "x";
        model->setOutputFolder(out);
        ASSERT_TRUE(waitFor([&] { return model->outputNames().size() >= names.size(); }));
        QCoreApplication::processEvents();
    }

    template <class W = QWidget> W* find(const QString& id) const { return shown->findChild<W*>(id); }

    // The whole text of a label or of wrapping text.
    QString text(const QString& id) const {
        const QWidget* widget = find(id);
        if (!widget) return QStringLiteral("<no %1>").arg(id);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
        return widget->property("text").toString();
    }

    QString tone(const QString& id) const {
        const QWidget* widget = find(id);
        return widget ? widget->property("tone").toString() : QString();
    }

    QListView* list() const { return find<QListView>(QStringLiteral("preview.list")); }

    // The texts of the list's rows, as assistive technology reads them.
    QStringList rows() const {
        QStringList texts;
        const QListView* view = list();
        if (!view) return texts;
        for (int i = 0; i < view->model()->rowCount(); ++i) texts << view->model()->index(i, 0).data().toString();
        return texts;
    }

    const PreviewRow& row(int index) const { return static_cast<const PreviewRowsModel*>(list()->model())->row(index); }

    // Texts of every visible label and wrapping text below the panel's title.
    QStringList labels() const {
        QStringList texts;
        for (const QLabel* label : shown->findChildren<QLabel*>())
            if ((!panel || label != panel->titleLabel()) && label->isVisibleTo(shown)) texts << label->text();
        for (const WrappingText* wrapping : shown->findChildren<WrappingText*>())
            if (wrapping->isVisibleTo(shown)) texts << wrapping->text();
        for (const SelectableText* selectable : shown->findChildren<SelectableText*>())
            if (selectable->isVisibleTo(shown)) texts << selectable->text();
        return texts;
    }

    void screenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(CORVALEN_SCREENSHOT_DIR));
        const int height = panel->layout()->hasHeightForWidth() ? panel->layout()->totalHeightForWidth(640)
                                                                : panel->sizeHint().height();
        panel->resize(640, height);
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel->grab().save(QStringLiteral(CORVALEN_SCREENSHOT_DIR "/preview-%1.png").arg(name)));
    }
};

} // namespace Corvalen::Testing
