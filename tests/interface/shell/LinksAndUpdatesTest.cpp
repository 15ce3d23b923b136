// The maker's links, the support mail, how links are opened, and the software-update component
// that keeps its setting and never claims the application is up to date.
#include "ViewTestSupport.h"

#include "interface/shell/HelpLinks.h"
#include "interface/shell/SoftwareUpdate.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

#include <fstream>

namespace Corvalen::Testing {
namespace {

// The guides path is compared with its trailing slash, so dropping the slash fails this test. Help
// and privacy must share one host.
TEST(HelpLinksTest, TheThreePagesLiveOnTheMakersSiteOverHttps) {
    EXPECT_EQ(HelpLinks::helpURL().scheme(), QStringLiteral("https"));
    EXPECT_EQ(HelpLinks::helpURL().path(), QStringLiteral("/mac/corvalen/help"));
    EXPECT_EQ(HelpLinks::guidesURL().path(), QStringLiteral("/mac/corvalen/guide/"));
    EXPECT_EQ(HelpLinks::privacyURL().path(), QStringLiteral("/mac/corvalen/privacy"));
    EXPECT_EQ(HelpLinks::helpURL().host(), HelpLinks::privacyURL().host());
}

// The query is read back fully decoded, so only the decoded text counts here, not the way the body
// is encoded in the link.
TEST(HelpLinksTest, TheSupportMailCarriesSubjectVersionBuildAndTheSystemsName) {
    const QUrl url = HelpLinks::supportMailURL({QStringLiteral("1.2"), QStringLiteral("45"),
                                                QStringLiteral("Debian GNU/Linux 12 (bookworm)")});
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), HelpLinks::supportAddress);
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Exactly two items in this order, subject first and body second; an extra or reordered item
    // fails here.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("subject"), QStringLiteral("Corvalen support")));
    EXPECT_EQ(items[1].first, QStringLiteral("body"));
    // The body is two empty lines, a "---" line, then "Corvalen <version> (<build>), <system>";
    // here "1.2" and "45" give "Corvalen 1.2 (45)".
    EXPECT_EQ(items[1].second, QStringLiteral("\n\n---\nCorvalen 1.2 (45), Debian GNU/Linux 12 (bookworm)"));

    // A missing version reads "?"; an unknown build leaves its bracket out; a name with "&" and "+"
    // survives the query.
    const QUrl bare = HelpLinks::supportMailURL({std::nullopt, std::nullopt, QStringLiteral("A&B+C Linux")});
    EXPECT_EQ(QUrlQuery(bare).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("\n\n---\nCorvalen ?, A&B+C Linux"));
    // An empty build string is treated like an absent one, so no "()" appears; supportBody is
    // called directly, without building a link.
    EXPECT_EQ(HelpLinks::supportBody({QStringLiteral("1.2"), QStringLiteral(""), QStringLiteral("Linux")}),
              QStringLiteral("\n\n---\nCorvalen 1.2, Linux"));
}

// CORVALEN_VERSION is a string macro that joins the literals at compile time, so the check follows
// whatever version the build was given.
TEST(HelpLinksTest, TheSupportMailOfThisBuildNamesItsVersionAndTheCommitItWasBuiltFrom) {
    const HelpLinks::SupportFacts facts = HelpLinks::currentFacts();
    const QString body = HelpLinks::supportBody(facts);
    EXPECT_TRUE(body.contains(QStringLiteral("Corvalen " CORVALEN_VERSION))) << body.toStdString();
    // Whatever currentFacts reports, the body must not show a bracketed question mark for the
    // build.
    EXPECT_FALSE(body.contains(QStringLiteral("(?)"))) << body.toStdString();
    // Built from a checkout: the commit's abbreviated name, marked when the sources differed from it.
    if (facts.build) {
        // Seven to forty lowercase hex digits with an optional "-modified"; match() is not
        // anchored, so the pattern may sit anywhere in the build text.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("[0-9a-f]{7,40}(-modified)?")).match(*facts.build).hasMatch())
            << facts.build->toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("Corvalen " CORVALEN_VERSION " (") + *facts.build + u')'));
    }
}

TEST(HelpLinksTest, ThePrettyNameIsReadFromOsRelease) {
    QTemporaryDir dir;
    // Every call rewrites the same os-release file, so each case reads only its own text.
    const auto write = [&](const std::string& text) {
        const QString path = dir.filePath(QStringLiteral("os-release"));
        // The temporary stream is closed at the end of the statement, so the text is flushed
        // before osPrettyName reads it.
        std::ofstream(path.toStdString()) << text;
        return path;
    };
    EXPECT_EQ(HelpLinks::osPrettyName(write("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // A single-quoted value whose backslash-escaped double quotes come back unescaped.
    EXPECT_EQ(HelpLinks::osPrettyName(write("PRETTY_NAME='Fedora \\\"X\\\"'\n")), QStringLiteral("Fedora \"X\""));
    EXPECT_EQ(HelpLinks::osPrettyName(write("PRETTY_NAME=Plain\n")), QStringLiteral("Plain"));
    // Both a file without PRETTY_NAME and a file that does not exist fall back to "Linux".
    EXPECT_EQ(HelpLinks::osPrettyName(write("NAME=only\n")), QStringLiteral("Linux"));
    EXPECT_EQ(HelpLinks::osPrettyName(dir.filePath(QStringLiteral("missing"))), QStringLiteral("Linux"));
}

// The default opener hands the link to the desktop's xdg-open; a stub on PATH records it.
TEST(HelpLinksTest, TheDefaultOpenerCallsXdgOpen) {
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened"));
    const QString stub = bin.filePath(QStringLiteral("xdg-open"));
    {
        std::ofstream script(stub.toStdString());
        // The stub appends its first argument and a newline to the record file, whose path is
        // written into the script in single quotes.
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.toStdString() << "'\n";
    }
    // Without the owner's execute bit, the PATH lookup could not run the stub.
    QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Putting the stub's directory first means it is found before any real xdg-open.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
    const bool opened = HelpLinks::open(HelpLinks::guidesURL());
    QFile file(record);
    // The opener may return before the stub has run, so the record file is polled for up to 5000
    // ms.
    pumpUntil([&] { return file.exists() && file.size() > 0; }, 5000);
    // PATH is restored before any assertion, because a failing ASSERT returns early and would
    // otherwise leave it changed.
    qputenv("PATH", oldPath);
    EXPECT_TRUE(opened);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed() drops the newline that printf added. The stub must have received the URL in its
    // encoded form.
    EXPECT_EQ(file.readAll().trimmed(), HelpLinks::guidesURL().toEncoded());
}

TEST(SoftwareUpdateTest, TheSettingIsKeptAndACheckNeverSaysUpToDate) {
    QTemporaryDir dir;
    // The store lives in a temporary ini file, so the setting persists only for this test.
    auto defaults = UserDefaults::inFile(dir.filePath(QStringLiteral("d.ini")));
    std::vector<QString> told;
    // The callback gets two strings, and only the second, the message text, is recorded.
    UpdaterController controller(defaults, [&](const QString&, const QString& text) { told.push_back(text); });
    ASSERT_TRUE(controller.updater());
    EXPECT_FALSE(controller.updater()->automaticallyChecks());

    // A change made through UpdateSettings reaches the updater's store, which the second
    // controller then reads.
    UpdateSettings settings(controller.updater());
    EXPECT_FALSE(settings.automaticallyChecks());
    settings.setAutomaticallyChecks(true);
    // Kept by the component: a new controller on the same store reads it.
    UpdaterController later(defaults, [](const QString&, const QString&) {});
    EXPECT_TRUE(later.updater()->automaticallyChecks());
    EXPECT_TRUE(UpdateSettings(later.updater()).automaticallyChecks());

    // Only the first controller's callback records messages, so exactly one entry means one
    // message was given.
    controller.checkForUpdates();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QStringLiteral("Updates are not available in this build of Corvalen."));
    EXPECT_FALSE(told[0].contains(QStringLiteral("up to date"), Qt::CaseInsensitive));
}

TEST(SoftwareUpdateTest, WithoutAnUpdaterTheToggleStartsOffAndOnlyTheShownValueChanges) {
    // With no store, the controller has no updater, yet UpdateSettings on nullptr still holds and
    // publishes a value of its own.
    UpdaterController none(nullptr, [](const QString&, const QString&) {});
    EXPECT_EQ(none.updater(), nullptr);
    UpdateSettings settings(nullptr);
    std::vector<bool> published;
    // Each emitted value is recorded; a single true means one change made exactly one emission.
    QObject::connect(&settings, &UpdateSettings::automaticallyChecksChanged, [&](bool v) { published.push_back(v); });
    EXPECT_FALSE(settings.automaticallyChecks());
    settings.setAutomaticallyChecks(true);
    EXPECT_TRUE(settings.automaticallyChecks());
    EXPECT_EQ(published, std::vector<bool>{true});
}

} // namespace
} // namespace Corvalen::Testing
