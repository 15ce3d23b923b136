#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using Corvalen::CorvalenError;

TEST(CorvalenError, DescriptionsReadAsTheUserSeesThem) {
    struct Case {
        CorvalenError error;
        const char* text;
    } cases[] = {
        {CorvalenError::cannotOpen("Q3.xlsx", "it is not a regular file"),
         "Corvalen could not read Q3.xlsx: it is not a regular file."},
        {CorvalenError::cannotOpen("Q3.xlsx"),
         "Corvalen could not read Q3.xlsx. Check that the file still exists and that you can open it in your "
         "file manager. If it is in a network or synced folder, check that the folder is mounted and the file has "
         "finished downloading."},
        // A reason with nothing in it is no reason: the sentence never ends in ": .".
        {CorvalenError::cannotOpen("Q3.xlsx", ""),
         "Corvalen could not read Q3.xlsx. Check that the file still exists and that you can open it in your "
         "file manager. If it is in a network or synced folder, check that the folder is mounted and the file has "
         "finished downloading."},
        {CorvalenError::cannotOpen("Q3.xlsx", " \t"),
         "Corvalen could not read Q3.xlsx. Check that the file still exists and that you can open it in your "
         "file manager. If it is in a network or synced folder, check that the folder is mounted and the file has "
         "finished downloading."},
        {CorvalenError::notAWorkbook("a.zip"), "a.zip is not an Excel workbook (.xlsx or .xlsm)."},
        {CorvalenError::legacyXls("old.xls"),
         "old.xls is an old .xls workbook. Open it in Excel and save it as .xlsx, then add it again."},
        {CorvalenError::encrypted("p.xlsx"),
         "p.xlsx is password protected. Remove the password in Excel and save a copy, then add it again."},
        {CorvalenError::corrupt("Q3.xlsx: xl/workbook.xml", "the XML ends early"),
         "Q3.xlsx: xl/workbook.xml looks damaged (the XML ends early). Open it in Excel and save a copy, then add "
         "it again."},
        {CorvalenError::unsupported(""), ""},
        {CorvalenError::tooLarge("big.xlsx is too large."), "big.xlsx is too large."},
        {CorvalenError::invalidOptions("Enter the text to find."), "Enter the text to find."},
        {CorvalenError::cannotWrite("the disk is full"),
         "The result could not be saved: the disk is full. Choose another output folder."},
        {CorvalenError::cancelled(), "Cancelled."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

TEST(CorvalenError, SentencesShowOutsideTextWithoutControlCharacters) {
    using namespace std::string_literals;
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        CorvalenError error;
        std::string text;
    } cases[] = {
        {CorvalenError::cannotOpen("Q3\n.xlsx", "it is\x01 gone"),
         "Corvalen could not read Q3" + fffd + ".xlsx: it is" + fffd + " gone."},
        {CorvalenError::cannotOpen("Q\0" "3.xlsx"s), "Corvalen could not read Q" + fffd +
             "3.xlsx. Check that the file still exists and that you can open it in your file manager. If it is in "
             "a network or synced folder, check that the folder is mounted and the file has finished downloading."},
        {CorvalenError::corrupt("Q3.xlsx: xl/\x1B[2Jx.xml", "attribute \0v\0e is not quoted"s),
         "Q3.xlsx: xl/" + fffd + "[2Jx.xml looks damaged (attribute " + fffd + "v" + fffd +
             "e is not quoted). Open it in Excel and save a copy, then add it again."},
        {CorvalenError::notAWorkbook("\xFF\xC2\x85.zip"), fffd + fffd + ".zip is not an Excel workbook (.xlsx or .xlsm)."},
        {CorvalenError::legacyXls("a\rb.xls"),
         "a" + fffd + "b.xls is an old .xls workbook. Open it in Excel and save it as .xlsx, then add it again."},
        {CorvalenError::encrypted("p\x7F.xlsx"), "p" + fffd +
             ".xlsx is password protected. Remove the password in Excel and save a copy, then add it again."},
        {CorvalenError::unsupported("x\ty uses UTF-16 text, which is not supported here."),
         "x" + fffd + "y uses UTF-16 text, which is not supported here."},
        {CorvalenError::tooLarge("b\x0B.xlsx is too large."), "b" + fffd + ".xlsx is too large."},
        {CorvalenError::invalidOptions("Nothing was converted. a\nb.xlsx (x)"),
         "Nothing was converted. a" + fffd + "b.xlsx (x)"},
        {CorvalenError::cannotWrite("the disk\x1F is full"),
         "The result could not be saved: the disk" + fffd + " is full. Choose another output folder."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_STREQ(c.error.what(), c.text.c_str());
    }
    // The payload itself stays as it came: only the sentence is made visible.
    EXPECT_EQ(CorvalenError::legacyXls("a\rb.xls").text(), "a\rb.xls");
}

TEST(CorvalenError, EqualityComparesCaseAndEveryPayload) {
    EXPECT_EQ(CorvalenError::cancelled(), CorvalenError::cancelled());
    EXPECT_NE(CorvalenError::cannotOpen("a.xlsx", "x"), CorvalenError::cannotOpen("a.xlsx"));
    EXPECT_EQ(CorvalenError::cannotOpen("a.xlsx", ""), CorvalenError::cannotOpen("a.xlsx")); // an empty reason is none
    EXPECT_NE(CorvalenError::cannotOpen("a.xlsx", "x"), CorvalenError::cannotOpen("a.xlsx", "y"));
    EXPECT_EQ(CorvalenError::corrupt("a", "d"), CorvalenError::corrupt("a", "d"));
    EXPECT_NE(CorvalenError::tooLarge("m"), CorvalenError::unsupported("m"));
}

TEST(CorvalenError, ErrnoReasonsByName) {
    struct Case {
        int error;
        const char* reason;
    } cases[] = {
        {EPERM, "you do not have permission"},
        {EACCES, "you do not have permission"},
        {ENOENT, "the file or folder no longer exists"},
        {EIO, "the disk reported a read or write error"},
        {ESTALE, "the volume is not available (a disconnected drive or network folder?)"},
        {ETIMEDOUT, "the volume is not available (a disconnected drive or network folder?)"},
        {EISDIR, "it is a folder"},
        {EFBIG, "the file is too large for this disk format"},
        {EDQUOT, "the disk is full"},
        {ENOSPC, "the disk is full"},
        {EROFS, "the folder is read-only"},
        {ENAMETOOLONG, "the path is too long"},
    };
    for (const auto& c : cases) EXPECT_EQ(CorvalenError::reasonForErrno(c.error), c.reason) << c.error;
}

TEST(CorvalenError, UnlistedErrnoGivesThePlatformMessageInLowerCase) {
    for (int error : {EAGAIN, 0, -5, 9999}) {
        std::string expected = std::strerror(error);
        for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(CorvalenError::reasonForErrno(error), expected);
    }
}

TEST(CorvalenLimits, SizesArePowersOfTwo) {
    namespace L = Corvalen::CorvalenLimits;
    EXPECT_EQ(L::maxCentralDirectoryBytes, 67'108'864);
    EXPECT_EQ(L::maxPartBytes, 2'147'483'648);
    EXPECT_EQ(L::maxTotalBytes, 8'589'934'592);
    EXPECT_EQ(L::maxSharedStringBytes, 536'870'912);
}
