/*
 * Covers FolderBookmark, which turns an absolute path into bytes and back, and OutputFolderStore,
 * which keeps those bytes under bookmarkKey in UserDefaults and restores them as none, a folder,
 * or an unavailable path. Restore goes through a resolver and a FolderAccess begin/end pair, both
 * injectable. Tests pass resolvers that fail, report staleness or block mid-call, and an access
 * counter that records every begin and end. Together they show how the stored key, the returned
 * outcome and the held access stay consistent, including when a save lands during a restore on
 * another thread.
 */
#include "ModelTestSupport.h"

#include "model/FolderBookmark.h"
#include "model/OutputFolderStore.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <vector>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using Restored = OutputFolderStore::Restored;

namespace {

// Each test gets a fresh scratch folder with its own settings file and an existing Out folder;
// stored() is nullopt when the key is absent.
struct StoreFixture : ::testing::Test {
    ScratchFolder scratch;
    // Members initialise in declaration order, so scratch exists before its path is used for the
    // settings file.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inFile(QString::fromStdString((scratch / "settings.ini").string()));
    fs::path folder = scratch / "Out";

    void SetUp() override { fs::create_directory(folder); }
    std::optional<QByteArray> stored() const { return defaults->bytes(OutputFolderStore::bookmarkKey); }
};

// Counts the accesses the store holds, to show that it never holds two nor ends one twice.
struct AccessCounter {
    // Guards the counters because begin and end may run on the std::async thread in
    // ASaveDuringARestoreWins.
    std::mutex lock;
    // open is the number held now, most its peak, and unbalanced counts ends that had no matching
    // begin.
    int open = 0, most = 0, unbalanced = 0;
    std::vector<std::string> log;

    // Every begin grants access; begin and end log the folder's file name so the order can be
    // compared afterwards.
    FolderAccess access() {
        FolderAccess a;
        a.begin = [this](const fs::path& p) {
            std::lock_guard g(lock);
            most = std::max(most, ++open);
            log.push_back("begin " + p.filename().string());
            return true;
        };
        a.end = [this](const fs::path& p) {
            std::lock_guard g(lock);
            if (--open < 0) ++unbalanced;
            log.push_back("end " + p.filename().string());
        };
        return a;
    }
};

} // namespace

// encode refuses relative and empty paths; decode refuses bytes that are empty, cut short,
// followed by extra bytes, or malformed in the ways listed.
TEST(FolderBookmark, RoundTripAndRefusals) {
    // A space in the path checks that the round trip keeps it.
    const auto bytes = FolderBookmark::encode("/home/u/Out put");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(FolderBookmark::decode(*bytes), fs::path("/home/u/Out put"));
    // Non-UTF-8 names survive as bytes.
    EXPECT_EQ(FolderBookmark::decode(*FolderBookmark::encode("/tmp/\xFF\xFE")), fs::path("/tmp/\xFF\xFE"));

    EXPECT_FALSE(FolderBookmark::encode("relative/path"));
    EXPECT_FALSE(FolderBookmark::encode(""));

    const std::vector<QByteArray> refused = {
        QByteArray(), QByteArray("garbage"), QByteArray("CVBM"), bytes->left(bytes->size() - 1), *bytes + "x",
        QByteArray(*bytes).replace(4, 1, "\x02"),                         // another version
        QByteArray("CVBM\x01\xFF\xFF\xFF\xFF/x", 11),                      // a length far past the end
        QByteArray("CVBM\x01\x00\x00\x00\x00", 9),                         // an empty path
        QByteArray("CVBM\x01\x03\x00\x00\x00" "a/b", 12),                  // not absolute
        QByteArray("CVBM\x01\x03\x00\x00\x00" "/\0b", 12),                 // a NUL inside
    };
    // The bytes are printed as hex so a failing row can be read.
    for (const auto& b : refused) EXPECT_FALSE(FolderBookmark::decode(b)) << b.toHex().toStdString();
}

// Walks each restore outcome and what it does to the stored key and to the held access.
TEST_F(StoreFixture, RestoreOutcomes) {
    {
        OutputFolderStore store(defaults);
        // With no key, restore must not create one.
        EXPECT_EQ(store.restore(), Restored::none()); // no key
        EXPECT_FALSE(defaults->contains(OutputFolderStore::bookmarkKey));

        store.save(folder);
        EXPECT_EQ(store.restore(), Restored::folder(folder));
        // A restored folder that exists is also the one the store now accesses.
        EXPECT_EQ(store.accessing(), folder);
    }
    {
        // Unreadable bytes: the key goes and the result is none.
        defaults->setBytes(OutputFolderStore::bookmarkKey, "garbage");
        OutputFolderStore store(defaults);
        EXPECT_EQ(store.restore(), Restored::none());
        EXPECT_FALSE(stored());
    }
    {
        // A folder that was deleted, and a file in the folder's place: unavailable, the key stays.
        OutputFolderStore store(defaults);
        const fs::path gone = scratch / "Gone";
        // save accepts a path that does not exist; the decision comes at restore.
        store.save(gone);
        EXPECT_EQ(store.restore(), Restored::unavailable(gone));
        EXPECT_TRUE(stored());
        const fs::path file = scratch / "file";
        std::ofstream(file) << "x";
        store.save(file);
        EXPECT_EQ(store.restore(), Restored::unavailable(file));
        // The key still holds the file's own bytes, so a later restore can find it if a folder
        // appears there.
        EXPECT_EQ(stored(), FolderBookmark::encode(file));
        // An unavailable result holds no access.
        EXPECT_EQ(store.accessing(), std::nullopt);
    }
    {
        // A resolver that cannot resolve but a path recorded in the bytes: unavailable there.
        OutputFolderStore store(defaults, [](const QByteArray&) { return OutputFolderStore::Resolution{}; });
        store.save(folder);
        EXPECT_EQ(store.restore(), Restored::unavailable(folder));
        EXPECT_TRUE(stored());
    }
}

TEST_F(StoreFixture, TheChoiceSurvivesANewStoreOnTheSameFile) {
    {
        OutputFolderStore store(defaults);
        store.save(folder);
        // sync writes to disk before a second UserDefaults reads the same file.
        defaults->sync();
    }
    auto reopened = UserDefaults::inFile(QString::fromStdString((scratch / "settings.ini").string()));
    // A separate store on the reopened settings must see the saved folder.
    OutputFolderStore store(reopened);
    EXPECT_EQ(store.restore(), Restored::folder(folder));
    // clear removes the key, so the next restore gives none.
    store.clear();
    EXPECT_EQ(store.restore(), Restored::none());
}

TEST_F(StoreFixture, AStaleBookmarkIsRewritten) {
    // Bytes that record the folder with a trailing separator; the resolver calls them stale.
    const QByteArray old = *FolderBookmark::encode(folder.string() + "/");
    defaults->setBytes(OutputFolderStore::bookmarkKey, old);
    // The second field marks the bookmark stale; restore then replaces the old bytes with the
    // encoding of the resolved folder, without the trailing separator.
    OutputFolderStore store(defaults, [&](const QByteArray&) { return OutputFolderStore::Resolution{folder, true}; });
    EXPECT_EQ(store.restore(), Restored::folder(folder));
    EXPECT_EQ(stored(), FolderBookmark::encode(folder));
}

// Every restore ends the access it holds before beginning another, even for the same folder; clear
// leaves it held and the store's end releases the last one.
TEST_F(StoreFixture, AtMostOneAccessIsHeldAndNoneIsEndedTwice) {
    AccessCounter counter;
    const fs::path second = scratch / "Second";
    fs::create_directory(second);
    {
        OutputFolderStore store(defaults, OutputFolderStore::defaultResolver, counter.access());
        store.save(folder);
        EXPECT_EQ(store.restore(), Restored::folder(folder));
        EXPECT_EQ(store.restore(), Restored::folder(folder));
        store.clear();
        EXPECT_FALSE(stored());
        EXPECT_EQ(store.accessing(), folder); // a clear does not end the access
        store.save(second);
        EXPECT_EQ(store.restore(), Restored::folder(second));
    }
    EXPECT_EQ(counter.most, 1);
    EXPECT_EQ(counter.open, 0); // the store's end ended the last one
    EXPECT_EQ(counter.unbalanced, 0);
    // Begin and end alternate strictly, which is why most stays 1.
    EXPECT_EQ(counter.log, (std::vector<std::string>{"begin Out", "end Out", "begin Out", "end Out", "begin Second",
                                                     "end Second"}));
}

TEST_F(StoreFixture, ARefusedAccessIsNotEndedAgain) {
    AccessCounter counter;
    FolderAccess access = counter.access();
    bool grant = true;
    auto begin = access.begin;
    // The wrapper calls the saved copy of begin; calling access.begin from inside would call the
    // wrapper itself.
    access.begin = [&](const fs::path& p) { return grant && begin(p); };
    {
        OutputFolderStore store(defaults, OutputFolderStore::defaultResolver, access);
        store.save(folder);
        EXPECT_EQ(store.restore(), Restored::folder(folder));
        // From here begin refuses, so the store must not call end for this access.
        grant = false;
        // Still restored as a folder, without access.
        EXPECT_EQ(store.restore(), Restored::folder(folder));
    }
    // No end without a begin, and nothing left open once the store is gone.
    EXPECT_EQ(counter.unbalanced, 0);
    EXPECT_EQ(counter.open, 0);
}

// A save that lands while restore is inside the resolver wins, whether the stored bytes could be
// read or not: restore gives none and leaves the newer bytes in place.
TEST_F(StoreFixture, ASaveDuringARestoreWins) {
    const fs::path newer = scratch / "Newer";
    fs::create_directory(newer);
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable bytes" : "unreadable bytes");
        // entered tells the test that the resolver has been reached; release holds the resolver
        // until the save is done.
        std::promise<void> entered, release;
        auto releaseFuture = release.get_future().share();
        AccessCounter counter;
        OutputFolderStore store(
            defaults,
            [&](const QByteArray& bytes) {
                entered.set_value();
                releaseFuture.wait();
                return OutputFolderStore::defaultResolver(bytes);
            },
            counter.access());
        if (readable)
            defaults->setBytes(OutputFolderStore::bookmarkKey, *FolderBookmark::encode(folder));
        else
            defaults->setBytes(OutputFolderStore::bookmarkKey, "garbage");
        // std::launch::async forces a separate thread, so the blocked resolver does not stall the
        // test thread.
        auto restoring = std::async(std::launch::async, [&] { return store.restore(); });
        // The save must come after restore has read the old bytes, or there would be no race.
        entered.get_future().wait();
        store.save(newer); // the main thread's choice, between the start and the end of the restore
        release.set_value();
        EXPECT_EQ(restoring.get(), Restored::none());
        // Not even the unreadable case may delete the key now holding the newer folder.
        EXPECT_EQ(stored(), FolderBookmark::encode(newer));
        EXPECT_EQ(store.accessing(), std::nullopt);
        // An empty log means restore neither began nor ended any access.
        EXPECT_TRUE(counter.log.empty());
    }
}
