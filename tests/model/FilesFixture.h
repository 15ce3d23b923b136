/*
 * Builds an AppModel for the file-adding tests, wired to fakes: FakeFiles supplies the platform, a
 * shared FakeInspector answers workbook inspections, and the choose-files and choose-folders
 * callbacks return filesAnswer and foldersAnswer. Tests call makeFiles before using the model, and
 * every changed field is then appended to changes. TearDown releases the inspector's gate before
 * the base teardown runs, so an inspection waiting on it can return.
 */
#pragma once
// A model for the tests of adding files: the fake platform with cloud files, an inspection fake
// that records its order and can be held, and the two open panels.
#include "FakeFilePlatform.h"
#include "ModelFixture.h"

namespace Corvalen::Testing {

struct FakeInspector {
    std::mutex lock;
    std::vector<std::filesystem::path> inspected;
    std::set<std::string> heldNames; // these wait for the gate
    Gate gate;

    // Inspections of held names block until the gate opens. A file name containing "bad" gets an
    // encrypted error, and any other name gets one visible sheet.
    WorkbookInspection operator()(const std::filesystem::path& url) {
        bool held;
        {
            // The lock is dropped before waiting, so other inspections and order() are not blocked
            // by a held one.
            std::lock_guard g(lock);
            held = heldNames.count(url.filename().string()) > 0;
        }
        if (held) gate.wait();
        {
            std::lock_guard g(lock);
            // Recorded after the gate, so order() gives the order in which inspections finished,
            // not the order they were called.
            inspected.push_back(url);
        }
        WorkbookInspection inspection;
        inspection.file = url.filename().string();
        if (inspection.file.find("bad") != std::string::npos)
            inspection.error = CorvalenError::encrypted(inspection.file);
        else
            inspection.sheets.push_back({"Sheet1", "visible", true, std::nullopt, std::nullopt});
        return inspection;
    }
    std::vector<std::filesystem::path> order() {
        std::lock_guard g(lock);
        return inspected;
    }
};

class FilesFixture : public ModelFixture {
protected:
    FakeFiles fakeFiles;
    // The lambda in makeFiles copies this pointer, so the inspector lives as long as the model's
    // callback.
    std::shared_ptr<FakeInspector> inspector = std::make_shared<FakeInspector>();
    std::optional<std::vector<std::filesystem::path>> filesAnswer;
    std::optional<std::vector<std::filesystem::path>> foldersAnswer;
    std::vector<AppModel::Field> changes;
    // This is copied into the services in makeFiles, so a test must change it before that call.
    CloudTiming timing{std::chrono::milliseconds(400), std::chrono::milliseconds(10)};

    void TearDown() override {
        inspector->gate.release();
        ModelFixture::TearDown();
    }

    AppModel& makeFiles() {
        ModelServices s = services();
        s.filePlatform = fakeFiles.platform();
        s.inspect = [inspector = inspector](const std::filesystem::path& url) { return (*inspector)(url); };
        // The answers are read when the panel is asked, so a test may set them after makeFiles.
        s.chooseFiles = [this] { return filesAnswer; };
        s.chooseFolders = [this] { return foldersAnswer; };
        s.cloudTiming = timing;
        model = std::make_unique<AppModel>(std::move(s));
        QObject::connect(model.get(), &AppModel::changed, [this](AppModel::Field f) { changes.push_back(f); });
        return *model;
    }

    // Adds and waits until the walk's result is merged.
    void addAndWait(AppModel& m, std::vector<std::filesystem::path> urls, std::optional<FolderFilter> filter = {}) {
        m.addURLs(std::move(urls), std::move(filter));
        // A failed ASSERT here returns only from this helper, and the calling test goes on.
        ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }));
    }

    // True when every workbook or xls file in the list has an inspection entry.
    bool allInspected(AppModel& m) {
        for (const auto& file : m.files()) {
            const auto extension = lowerExtension(file);
            if ((isWorkbookExtension(extension) || extension == "xls") && !m.inspections().count(file)) return false;
        }
        return true;
    }

    std::size_t logCount(const std::string& what) const { return std::count(log.begin(), log.end(), what); }
};

} // namespace Corvalen::Testing
