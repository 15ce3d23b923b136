// iCloud downloads against the fake platform: files "arrive" when the test writes them and clears
// their dataless mark.
#include "FilesFixture.h"

#include "model/CloudDownloads.h"

namespace Corvalen::Testing {
namespace {

using Field = AppModel::Field;
using Paths = std::vector<std::filesystem::path>;

// The expected results show that hasArrived is true only for a file that exists and that the
// platform does not report as dataless. An existing dataless file and a missing file both count as
// not arrived.
TEST(CloudDownloads, AFileArrivesWhenItExistsWithItsData) {
    ScratchFolder scratch;
    FakeFiles fake;
    const auto platform = fake.platform();
    touch(scratch / "here.csv");
    touch(scratch / "away.csv");
    // The file is on disk, but the fake's isDataless now answers true for it, so for this check it
    // is still in the cloud.
    fake.setDataless(scratch / "away.csv", true);
    EXPECT_TRUE(hasArrived(scratch / "here.csv", *platform));
    EXPECT_FALSE(hasArrived(scratch / "away.csv", *platform));
    EXPECT_FALSE(hasArrived(scratch / "missing.csv", *platform));
}

TEST(CloudDownloads, TheWaitEndsWhenAllArrivedAtTheDeadlineOrOnCancel) {
    ScratchFolder scratch;
    FakeFiles fake;
    const auto platform = fake.platform();
    const Paths requested = {scratch / "a.csv", scratch / "b.csv"};
    // Only a.csv exists, and b.csv never appears during the first wait, so that wait cannot finish
    // early and must run to its deadline.
    touch(requested[0]);
    CloudTask task;
    // The first value is the deadline, as the at-least-300 ms check below shows. The second is the
    // pause between passes, which the cancel case below sets to 30 s.
    const CloudTiming timing{std::chrono::milliseconds(300), std::chrono::milliseconds(10)};

    auto start = std::chrono::steady_clock::now();
    // Only the arrived subset comes back. a.csv is still in the download requests even though it
    // was already on disk.
    EXPECT_EQ(waitForDownloads(requested, task, *platform, timing), Paths{requested[0]});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(fake.requests(), requested);

    // b.csv appears about 30 ms in. With 10 ms passes the wait returns both paths long before its
    // 20 s deadline, and the under-10 s check guards this.
    std::thread arrive([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        touch(requested[1]);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForDownloads(requested, task, *platform, {std::chrono::seconds(20), std::chrono::milliseconds(10)}),
              requested);
    arrive.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // A cancel ends the sleep at once; a task cancelled before its first pass has nothing.
    CloudTask cancelled;
    // The cancel lands while the waiter is in a 30 s pause. The under-10 s check shows that a
    // cancel wakes the pause instead of waiting it out.
    std::thread skip([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancelled.cancel();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForDownloads({scratch / "never.csv"}, cancelled, *platform,
                               {std::chrono::seconds(60), std::chrono::seconds(30)}),
              Paths{});
    skip.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The task stays cancelled. Reusing it returns nothing, even though both requested files now
    // exist.
    EXPECT_TRUE(waitForDownloads(requested, cancelled, *platform, timing).empty());
}

class CloudFixture : public FilesFixture {
protected:
    // The cloud test folder lies under the fixture's input folder, so each test builds it fresh.
    std::filesystem::path d = in / "d";

    // A folder whose two files are only in the cloud, added through the model.
    AppModel& withCloudFiles() {
        // A name of the form ".Name.ext.icloud" is listed by the model under the real name, here
        // Book.xlsx, as the cloudFiles check in the next test expects.
        touch(d / ".Book.xlsx.icloud");
        touch(d / ".Data.csv.icloud");
        touch(d / "local.csv");
        AppModel& m = makeFiles();
        addAndWait(m, {d});
        return m;
    }
};

TEST_F(CloudFixture, DownloadAddsWhatArrivedAndCountsTheRest) {
    AppModel& m = withCloudFiles();
    auto cloud = m.cloudFiles();
    std::sort(cloud.begin(), cloud.end());
    ASSERT_EQ(cloud, (Paths{d / "Book.xlsx", d / "Data.csv"}));
    // Only local.csv was added. The two placeholders are counted in the notice as files still in
    // iCloud.
    EXPECT_EQ(m.addNotice(), "Added 1 file. 2 files are in iCloud and not on this Mac yet. Download them to add them, "
                             "or skip.");
    std::vector<std::string> notices;
    // Records the text of every addNotice change, so the order of notices during the download can
    // be checked at the end.
    QObject::connect(&m, &AppModel::changed, [&](Field f) {
        if (f == Field::addNotice) notices.push_back(m.addNotice().value_or(""));
    });

    m.downloadCloudFiles();
    EXPECT_TRUE(m.isDownloadingCloud());
    // Waiting until both requests are recorded makes requestsBefore hold the first download's full
    // count before the second call.
    ASSERT_TRUE(waitFor([&] { return fakeFiles.requests().size() == 2; }));
    const auto requestsBefore = fakeFiles.requests().size();
    // A second call while a download runs must not request anything again, as the unchanged
    // request count below shows.
    m.downloadCloudFiles(); // a download runs already
    // Data.csv never arrives, so the download ends only at the fixture's 400 ms deadline.
    touch(d / "Book.xlsx"); // arrives; Data.csv never does
    ASSERT_TRUE(waitFor([&] { return !m.isDownloadingCloud(); }));
    EXPECT_EQ(fakeFiles.requests().size(), requestsBefore);
    // Only the file that did not arrive stays in the cloud list.
    EXPECT_EQ(m.cloudFiles(), Paths{d / "Data.csv"});
    ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }));
    EXPECT_EQ(m.files(), (Paths{d / "Book.xlsx", d / "local.csv"}));
    // The walk's summary replaces the count of unfinished files in its turn.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "1 file did not finish downloading. Open them in Finder to download them, then add them "
                           "again.",
                           "Added 1 file."}));
}

TEST_F(CloudFixture, SkipEmptiesTheRowAndACancelledDownloadStillEnds) {
    AppModel& m = withCloudFiles();
    const std::string before = *m.addNotice();
    m.skipCloudFiles();
    EXPECT_TRUE(m.cloudFiles().empty());
    // A skip with a notice already showing appends its sentence to that notice.
    EXPECT_EQ(m.addNotice(), before + " The files that are only in iCloud were skipped.");
    m.downloadCloudFiles();
    // The cloud list is empty after the skip, so a download has nothing to start.
    EXPECT_FALSE(m.isDownloadingCloud()) << "nothing to download";

    m.clearFiles();
    m.skipCloudFiles();
    // After clearFiles there is no earlier text, so the skip sentence stands alone.
    EXPECT_EQ(m.addNotice(), "The files that are only in iCloud were skipped.");

    // Skip during a download: the task is cancelled and its ending counts what had not arrived.
    addAndWait(m, {d});
    m.downloadCloudFiles();
    ASSERT_TRUE(m.isDownloadingCloud());
    // Skipping cancels the running task. The downloading flag drops at once, but the task's ending
    // still posts its own notice.
    m.skipCloudFiles();
    EXPECT_FALSE(m.isDownloadingCloud());
    ASSERT_TRUE(waitFor([&] { return m.addNotice()->find("did not finish") != std::string::npos; }, 2000))
        << "the ending comes long before the deadline";
    // Neither file arrived, so the count is 2, and the cloud list stays empty after the skip.
    EXPECT_EQ(m.addNotice(), "2 files did not finish downloading. Open them in Finder to download them, then add "
                             "them again.");
    EXPECT_TRUE(m.cloudFiles().empty());
}

TEST_F(CloudFixture, ClearingDuringADownloadStillAddsWhatArrives) {
    AppModel& m = withCloudFiles();
    m.downloadCloudFiles();
    // Clearing empties the cloud list but leaves the download running.
    m.clearFiles();
    EXPECT_TRUE(m.cloudFiles().empty());
    EXPECT_TRUE(m.isDownloadingCloud());
    touch(d / "Book.xlsx");
    touch(d / "Data.csv");
    ASSERT_TRUE(waitFor([&] { return !m.isDownloadingCloud(); }));
    ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }));
    EXPECT_EQ(m.files(), (Paths{d / "Book.xlsx", d / "Data.csv"}));
    // local.csv went with the clear, so only the two arrivals are added.
    EXPECT_EQ(m.addNotice(), "Added 2 files.");
}

// The files a download brings are walked together with a drop that comes while their walk runs.
TEST_F(CloudFixture, ADownloadRacingADropLosesNoFiles) {
    AppModel& m = withCloudFiles();
    // Both files are on disk before the download starts, so they arrive on its first pass.
    touch(d / "Book.xlsx");
    touch(d / "Data.csv");
    touch(in / "dropped/x.csv");
    Gate hold;
    std::atomic<int> held{0};
    // The hook runs inside isDataless. Only the first check of Book.xlsx blocks, because held++ is
    // 0 only once, and it holds the walk of the downloaded files partway through.
    fakeFiles.onAdmit = [&](const std::filesystem::path& file) {
        if (file.filename() == "Book.xlsx" && held++ == 0) hold.wait();
    };
    m.downloadCloudFiles();
    ASSERT_TRUE(waitFor([&] { return held.load() == 1; })) << "the walk of the downloaded files is under way";
    // The drop comes while that walk is held, and the four-file check expects it to be merged
    // without losing either set.
    m.addURLs({in / "dropped"});
    hold.release();
    ASSERT_TRUE(waitFor([&] { return m.files().size() == 4; }));
    pump(50);
    EXPECT_EQ(m.files(), (Paths{d / "Book.xlsx", d / "Data.csv", d / "local.csv", in / "dropped/x.csv"}));
    EXPECT_TRUE(m.cloudFiles().empty());
}

} // namespace
} // namespace Corvalen::Testing
