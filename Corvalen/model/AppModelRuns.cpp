/*
 * Runs a tool on its own thread and carries its progress and outcome back to the model. startRun
 * checks for blockers, stops any preview, resets the published result fields, and hands a
 * RunSnapshot and a RunControl to RunThreads. Progress and the outcome come back through
 * onMainThread behind a QPointer, so they are skipped once the model is gone. applyProgress
 * accepts reports only for the current run ID. finishRun either answers a pending quit or
 * publishes the result, schedules a new preview and announces it.
 */
#include "model/AppModel.h"

#include "model/MainThread.h"
#include "model/ModelTexts.h"
#include "model/RunBody.h"
#include "model/RunThreads.h"

namespace Corvalen {

void AppModel::startRun() {
    if (runBlocker()) return;
    if (!outputFolder_ || !selection_) return;

    // A preview still computing stops, and its result is never shown.
    previewFlag_->set();
    // Bumping the generation makes applyPreview drop any preview result that is already on its
    // way.
    ++generation_;
    // The ID tags this run's progress posts. finishRun bumps it again so that late posts no longer
    // match.
    const std::uint64_t run = ++runID_;

    publish(isRunning_, true, Field::isRunning);
    publish(report_, std::optional<OperationReport>(), Field::report);
    publish(errorText_, std::optional<std::string>(), Field::errorText);
    publish(wasCancelled_, false, Field::wasCancelled);
    publish(progress_, 0.0, Field::progress);
    publish(progressText_, std::string("Starting\u2026"), Field::progressText);
    publish(reportTool_, selection_, Field::reportTool);

    // The thread works on this copy, so settings edited during the run do not reach it.
    RunSnapshot snapshot;
    snapshot.journalDirectory = services_.journalDirectory;
    snapshot.outputFolder = *outputFolder_;
    snapshot.inputs = usableFiles();
    snapshot.tool = *selection_;
    snapshot.merge = merge_;
    snapshot.split = split_;
    snapshot.compare = compare_;
    snapshot.clean = clean_;
    snapshot.find = find_;
    snapshot.convert = convert_;
    const auto names = allSheetNames();
    snapshot.allSheetNames = std::set<std::string>(names.begin(), names.end());

    // A fresh flag for each run: the previous one may be set by an earlier cancel or quit, and it
    // is never cleared.
    cancelFlag_ = freshCancelFlag();
    auto sink = std::make_shared<ProgressSink>(services_.now);
    QPointer<AppModel> weak(this);

    RunControl control;
    control.isCancelled = [flag = cancelFlag_] { return flag->isSet(); };
    control.progress = [sink, weak, run](double fraction, const std::string& text) {
        // Only what sink->shouldPost lets through is posted; the rest never reaches the main
        // thread.
        if (!sink->shouldPost(fraction)) return;
        onMainThread([weak, run, fraction, text] {
            if (AppModel* model = weak.data()) model->applyProgress(run, fraction, text);
        });
    };

    // Its own thread, never joined: a run that does not stop must not hold up a quit.
    RunThreads::start(cancelFlag_, [snapshot = std::move(snapshot), engine = services_.engine,
                                    control = std::move(control), weak, caseSensitive = services_.caseSensitive] {
        RunOutcome outcome = performRun(snapshot, engine, control, caseSensitive);
        onMainThread([weak, outcome = std::move(outcome)]() mutable {
            if (AppModel* model = weak.data())
                model->finishRun(std::move(outcome.report), outcome.cancelled, std::move(outcome.errorText));
        });
    });
}

void AppModel::applyProgress(std::uint64_t run, double fraction, const std::string& text) {
    // Reports that arrive after their run ended are dropped.
    if (!isRunning_ || runID_ != run) return;
    publish(progress_, fraction, Field::progress);
    publish(progressText_, text, Field::progressText);
}

void AppModel::finishRun(std::optional<OperationReport> report, bool cancelled, std::optional<std::string> errorText) {
    publish(isRunning_, false, Field::isRunning);
    // Set by shouldTerminate while a quit waits for this run. Clearing it keeps
    // terminationGraceExpired from answering the quit a second time.
    if (quitAfterRun_) {
        // The application is about to terminate: nothing about the run is published.
        quitAfterRun_ = false;
        services_.terminationResponder(true);
        return;
    }
    // Progress still queued for this run no longer matches runID_, and isRunning_ is already
    // false.
    ++runID_;
    refreshOutputNames();
    // Read before report is moved into report_.
    const bool succeeded = report.has_value();
    publish(report_, std::move(report), Field::report);
    publish(wasCancelled_, cancelled, Field::wasCancelled);
    publish(errorText_, std::move(errorText), Field::errorText);
    // The serial changes on every published run, even when report, cancel and error match the
    // previous run's.
    publish(resultSerial_, resultSerial_ + 1, Field::resultSerial);
    // A failed or cancelled run leaves the progress where it stopped.
    if (succeeded) publish(progress_, 1.0, Field::progress);
    // startRun stopped the preview and bumped its generation, so a new one is scheduled here.
    schedulePreview();
    announceResult();
}

// Error comes first, then cancel, then the report. With none of them set, nothing is announced.
void AppModel::announceResult() {
    std::string message;
    if (errorText_)
        message = "Failed. " + *errorText_;
    else if (wasCancelled_)
        message = "Cancelled.";
    else if (report_)
        message = reportHeadline(*report_);
    else
        return;
    if (services_.announce) services_.announce(message);
}

// Clears the same three fields as inputsChanged, without its follow-up.
void AppModel::dismissResult() {
    publish(report_, std::optional<OperationReport>(), Field::report);
    publish(errorText_, std::optional<std::string>(), Field::errorText);
    publish(wasCancelled_, false, Field::wasCancelled);
}

} // namespace Corvalen
