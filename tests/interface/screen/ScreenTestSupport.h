#pragma once
// Helpers of the tool screen's tests: runs of the model that end the way a test needs, and what a
// stack of rows shows.
#include "ViewTestSupport.h"

#include "base/CorvalenError.h"
#include "interface/screen/ScreenParts.h"

#include <QtWidgets/QLabel>

#include <thread>

namespace Corvalen::Testing {

class ScreenFixture : public ViewFixture {
protected:
    // A Convert model ready to run whose runs end with this report.
    AppModel& readyWith(OperationReport report) {
        engine->behaviour = [report](const RunControl&) { return report; };
        return readyConvert();
    }

    // Runs to the end with this outcome.
    void finishWith(AppModel& m, std::function<OperationReport(const RunControl&)> behaviour) {
        engine->behaviour = std::move(behaviour);
        runToEnd(m);
        // Widgets added to a shown view are shown by a queued call.
        QCoreApplication::processEvents();
    }

    static OperationReport reportWith(std::size_t outputs, std::size_t skipped, std::vector<ReportNote> notes = {}) {
        OperationReport report("Convert");
        report.summary = "Converted the files.";
        for (std::size_t i = 0; i < outputs; ++i)
            report.outputs.push_back({"/tmp/out/file" + std::to_string(i) + ".xlsx", "Sheet " + std::to_string(i)});
        for (std::size_t i = 0; i < skipped; ++i)
            report.skippedInputs.push_back({"in" + std::to_string(i) + ".csv", {"it is empty"}});
        report.notes = std::move(notes);
        return report;
    }
};

// The labels directly below a widget, in layout order, with their texts.
inline QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

} // namespace Corvalen::Testing
