/*
 * Builds the stop-and-quit warning and runs it modally, reading the choice from the clicked
 * button's object name. While the box is open, a model change that reports the run stopped closes
 * it on its own.
 */
#include "interface/shell/StopAndQuitAlert.h"

#include "model/AppModel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace Corvalen {

QMessageBox* makeStopAndQuitAlert(QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("quit.alert"));
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Corvalen"));
    box->setText(QStringLiteral("Stop the run and quit?"));
    box->setInformativeText(QStringLiteral(
        "Corvalen is still working. If you quit now, the run is stopped and the files it has already written are "
        "removed. If it cannot stop within 10 seconds, they are removed the next time Corvalen opens."));
    QPushButton* keep = box->addButton(QStringLiteral("Keep Running"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("quit.keep"));
    QPushButton* stop = box->addButton(QStringLiteral("Stop and Quit"), QMessageBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("quit.stop"));
    // Keep Running is both the default and the escape button, so Return and Escape both keep the
    // run going.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    return box;
}

bool confirmStopAndQuit(QWidget* parent, const AppModel* model) {
    QPointer<QMessageBox> box = makeStopAndQuitAlert(parent);
    // Once the run has ended there is nothing left to stop: the question goes and the quit goes on.
    bool runEnded = false;
    if (model)
        QObject::connect(model, &AppModel::changed, box, [&runEnded, box = box.data(), model](AppModel::Field field) {
            if (field != AppModel::Field::isRunning || model->isRunning()) return;
            runEnded = true;
            box->done(QDialog::Rejected);
        });
    // With no model the question is always asked; with a model whose run has already stopped, it
    // is skipped and counts as a stop.
    if (!model || model->isRunning()) box->exec();
    else runEnded = true;
    // The box may have gone with its window while it was open.
    if (!box) return runEnded;
    // A box closed any other way has no clicked button or another one, which keeps the run.
    const bool stop = runEnded ||
                      (box->clickedButton() && box->clickedButton()->objectName() == QStringLiteral("quit.stop"));
    delete box;
    return stop;
}

} // namespace Corvalen
