// The open dialogs say what to choose, let every file through (the walk says what it ignored) and
// hand back what was chosen.
#include "ViewTestSupport.h"

#include "interface/OpenPanels.h"
#include "model/AddNotice.h"

#include <QtCore/QTimer>
#include <QtWidgets/QFileDialog>
#include <QtGui/QFileSystemModel>

#include <algorithm>
#include <fstream>
#include <memory>

namespace Corvalen::Testing {
namespace {

class OpenPanelsTest : public ViewFixture {};

// Each kind sets its window title to its message and sets its file mode. Only the output-folder
// panel names its accept button; the others leave the label to the dialog.
TEST_F(OpenPanelsTest, EachPanelSaysWhatToChoose) {
    struct Case {
        OpenPanel kind;
        QString message;
        QFileDialog::FileMode mode;
        QString accept; // empty: the dialog's own
    };
    const Case cases[] = {
        {OpenPanel::files, QString::fromUtf8(chooseFilesMessage), QFileDialog::ExistingFiles, {}},
        {OpenPanel::folders, QString::fromUtf8(chooseFoldersMessage), QFileDialog::Directory, {}},
        {OpenPanel::outputFolder,
         QStringLiteral("Choose where the new files are saved. Your originals are never changed."),
         QFileDialog::Directory, QStringLiteral("Choose")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const std::unique_ptr<QFileDialog> dialog(makeOpenPanel(c.kind, nullptr));
        // Our own dialog, so that its texts are shown whatever the desktop.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowTitle(), c.message);
        EXPECT_EQ(dialog->fileMode(), c.mode);
        if (!c.accept.isEmpty()) { EXPECT_EQ(dialog->labelText(QFileDialog::Accept), c.accept); }
    }
}

// The files panel sets no name filter, so a PDF is listed beside the workbooks. The file model
// fills in later, so the test waits for one file and pumps more before checking the rest.
TEST_F(OpenPanelsTest, AddFilesShowsEveryFileAndHandsBackTheChosenOnes) {
    const auto folder = scratch / "mixed";
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.xlsx", "notes.pdf", "b.csv"}) std::ofstream(folder / name) << "x";

    const std::unique_ptr<QFileDialog> dialog(makeOpenPanel(OpenPanel::files, nullptr));
    dialog->setDirectory(QString::fromStdString(folder.string()));
    dialog->show();
    auto* files = dialog->findChild<QFileSystemModel*>();
    ASSERT_TRUE(files);
    const auto listed = [&](const char* name) {
        return files->index(QString::fromStdString((folder / name).string())).isValid();
    };
    ASSERT_TRUE(pumpUntil([&] { return listed("a.xlsx"); }));
    pump(50);
    EXPECT_TRUE(listed("notes.pdf")) << "a file of any kind can be picked";
    EXPECT_TRUE(listed("b.csv"));
    dialog->hide();

    // The choice is queued on a zero-delay timer so that it runs inside runOpenPanel's event loop.
    // The quoted list selects both files at once.
    QTimer::singleShot(0, dialog.get(), [&] {
        dialog->selectFile(QStringLiteral("\"a.xlsx\" \"notes.pdf\""));
        QMetaObject::invokeMethod(dialog.get(), "accept");
    });
    auto chosen = runOpenPanel(*dialog);
    ASSERT_TRUE(chosen);
    // Sorted so that the comparison ignores the order in which the dialog returns the selected
    // files.
    std::sort(chosen->begin(), chosen->end());
    EXPECT_EQ(*chosen, (std::vector<std::filesystem::path>{folder / "a.xlsx", folder / "notes.pdf"}));

    QTimer::singleShot(0, dialog.get(), [&] { dialog->reject(); });
    // A rejected panel yields nothing rather than an empty list.
    EXPECT_FALSE(runOpenPanel(*dialog));
}

} // namespace
} // namespace Corvalen::Testing
