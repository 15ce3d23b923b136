/*
 * Checks the user-facing text of each CorvalenError factory, both as description() and as what().
 * Control characters and ill-formed bytes in outside text must show as replacement characters,
 * while text() keeps the raw payload. Equality must weigh the case and every payload. reasonAbout
 * must split a sentence into text and advice, and decide from the name it was made with whether it
 * names a given file. reasonForErrno must map errno values to plain clauses. Every expected string
 * is written out in full, so any change to a factory's wording must be made here too.
 */
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using Corvalen::CorvalenError;

// Each case pairs an error with the exact sentence the user sees. The cannotOpen cases show that a
// missing, empty or whitespace-only reason all fall back to the general check-the-file advice, and
// that a real reason replaces that advice rather than adding to it.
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
        // Advice given apart follows its message, and stands in for the general advice.
        {CorvalenError::tooLarge("big.csv is larger than 512 MB.", "Split it into smaller files first."),
         "big.csv is larger than 512 MB. Split it into smaller files first."},
        {CorvalenError::cannotWrite("The folder path is too long to save files into.",
                                    "Choose a folder closer to the top of the disk."),
         "The result could not be saved: the folder path is too long to save files into. Choose a folder closer to "
         "the top of the disk."},
        {CorvalenError::cancelled(), "Cancelled."},
    };
    // Both accessors are held to the same text, so the std::exception message cannot drift from
    // the one the interface shows. EXPECT_STREQ compares the characters, not the pointers.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

// Names, labels, reasons and whole messages may carry line feeds, NUL, escape sequences, DEL or
// ill-formed UTF-8, and each such character becomes a replacement character in the sentence. For
// example, in "xl/\x1B[2Jx.xml" only the escape byte is replaced, and "[2J" stays as plain text.
TEST(CorvalenError, SentencesShowOutsideTextWithoutControlCharacters) {
    using namespace std::string_literals;
    // The replacement character as UTF-8. Every expected sentence is assembled from it.
    const std::string fffd = "\xEF\xBF\xBD";
    // Inputs with an embedded NUL use the s suffix, because a plain literal would end at the NUL
    // and never reach the cleaning code.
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

// Errors are equal only when they come from the same factory with the same payloads. An empty
// reason equals no reason, matching the sentence rule above. Advice kept apart differs from advice
// joined into the message, although both describe as "m. a.". naming() adds a payload that
// equality also compares.
TEST(CorvalenError, EqualityComparesCaseAndEveryPayload) {
    EXPECT_EQ(CorvalenError::cancelled(), CorvalenError::cancelled());
    EXPECT_NE(CorvalenError::cannotOpen("a.xlsx", "x"), CorvalenError::cannotOpen("a.xlsx"));
    EXPECT_EQ(CorvalenError::cannotOpen("a.xlsx", ""), CorvalenError::cannotOpen("a.xlsx")); // an empty reason is none
    EXPECT_NE(CorvalenError::cannotOpen("a.xlsx", "x"), CorvalenError::cannotOpen("a.xlsx", "y"));
    EXPECT_EQ(CorvalenError::corrupt("a", "d"), CorvalenError::corrupt("a", "d"));
    EXPECT_NE(CorvalenError::tooLarge("m"), CorvalenError::unsupported("m"));
    EXPECT_NE(CorvalenError::tooLarge("m.", "a."), CorvalenError::tooLarge("m. a."));
    EXPECT_NE(CorvalenError::tooLarge("a.xlsx is big.").naming("a.xlsx"), CorvalenError::tooLarge("a.xlsx is big."));
}

// An error's sentence as the reason of a skipped file: its parts as the sentence has them, shown as
// the description shows them, and whether it names the file, known from the name or label the
// sentence was made with, never looked for in its text.
TEST(CorvalenError, AsAReasonItKeepsItsPartsAndKnowsWhichFileItNames) {
    using Corvalen::Sentences::Reason;
    const std::string fffd = "\xEF\xBF\xBD";
    // The general advice of a cannotOpen with no reason. It shows up as the advice part, kept
    // apart from the main text.
    const std::string checkAdvice =
        "Check that the file still exists and that you can open it in your file manager. If it is in a network or "
        "synced folder, check that the folder is mounted and the file has finished downloading.";
    // Each case gives the file asked about and the expected text, advice (empty when the sentence
    // has none of its own) and namesFile. A corrupt label such as "Q3.xlsx: xl/workbook.xml" names
    // the part before ": ", while a notAWorkbook name like "Q3: final.xlsx" names itself whole. A
    // shared prefix ("a" against "a.xlsx"), a longer name, or a word inside the message ("part",
    // "full") does not count.
    struct Case {
        CorvalenError error;
        std::string file;
        Reason reason;
    } cases[] = {
        {CorvalenError::cannotOpen("a.csv"), "a.csv", {"Corvalen could not read a.csv.", checkAdvice, true}},
        {CorvalenError::cannotOpen("a.csv", "it is a folder"), "a.csv",
         {"Corvalen could not read a.csv: it is a folder.", {}, true}},
        {CorvalenError::legacyXls("old.xls"), "old.xls",
         {"old.xls is an old .xls workbook.", "Open it in Excel and save it as .xlsx, then add it again.", true}},
        {CorvalenError::corrupt("Q3.xlsx: xl/workbook.xml", "the XML ends early"), "Q3.xlsx",
         {"Q3.xlsx: xl/workbook.xml looks damaged (the XML ends early).",
          "Open it in Excel and save a copy, then add it again.", true}},
        // A name that holds ": " is still the label's file.
        {CorvalenError::notAWorkbook("Q3: final.xlsx"), "Q3: final.xlsx",
         {"Q3: final.xlsx is not an Excel workbook (.xlsx or .xlsm).", {}, true}},
        {CorvalenError::unsupported("X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here.")
             .naming("X.xlsx: xl/workbook.xml"),
         "X.xlsx", {"X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here.", {}, true}},
        {CorvalenError::tooLarge("big.csv is larger than 512 MB.", "Split it into smaller files first.").naming("big.csv"),
         "big.csv", {"big.csv is larger than 512 MB.", "Split it into smaller files first.", true}},
        // Another file, a longer name, a name inside the text: not this file.
        {CorvalenError::cannotOpen("a.csv"), "b.csv", {"Corvalen could not read a.csv.", checkAdvice, false}},
        {CorvalenError::notAWorkbook("a.xlsx"), "a", {"a.xlsx is not an Excel workbook (.xlsx or .xlsm).", {}, false}},
        {CorvalenError::notAWorkbook("a.xlsx"), "a.xlsx.bak",
         {"a.xlsx is not an Excel workbook (.xlsx or .xlsm).", {}, false}},
        {CorvalenError::tooLarge("A part is larger than 4 GB."), "part", {"A part is larger than 4 GB.", {}, false}},
        {CorvalenError::tooLarge("header is too large."), "header", {"header is too large.", {}, false}},
        {CorvalenError::cannotWrite("the disk is full"), "full",
         {"The result could not be saved: the disk is full.", "Choose another output folder.", false}},
        // A name with control characters: recognised by the name it was made with, shown as every
        // sentence shows names.
        {CorvalenError::cannotOpen("a\nb.csv"), "a\nb.csv", {"Corvalen could not read a" + fffd + "b.csv.", checkAdvice, true}},
        {CorvalenError::corrupt("a\tb.xlsx: xl/x.xml", "bad\x01 tag"), "a\tb.xlsx",
         {"a" + fffd + "b.xlsx: xl/x.xml looks damaged (bad" + fffd + " tag).",
          "Open it in Excel and save a copy, then add it again.", true}},
    };
    for (const auto& c : cases) {
        const Reason reason = c.error.reasonAbout(c.file);
        EXPECT_EQ(reason.text, c.reason.text) << c.file;
        EXPECT_EQ(reason.advice, c.reason.advice) << c.file;
        // The description is streamed on failure because a bare true or false would not show which
        // error was asked about.
        EXPECT_EQ(reason.namesFile, c.reason.namesFile) << c.error.description() << " / " << c.file;
        // whole() must rebuild description() from the parts, so the split never loses or changes a
        // word. For cannotWrite this means the head "The result could not be saved: " stays in the
        // text.
        EXPECT_EQ(Corvalen::Sentences::whole(reason), c.error.description()) << c.file;
    }
}

// Listed errno values map to fixed lower-case clauses that read after "could not read X: ".
// Several values share one clause, such as EPERM and EACCES, or EDQUOT and ENOSPC.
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

// Every other value, including zero, a negative value and one with no meaning, falls back to
// std::strerror lower-cased byte by byte. Because the expected text is built the same way, the
// test holds whatever the C library's wording is.
TEST(CorvalenError, UnlistedErrnoGivesThePlatformMessageInLowerCase) {
    for (int error : {EAGAIN, 0, -5, 9999}) {
        std::string expected = std::strerror(error);
        // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative
        // values.
        for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(CorvalenError::reasonForErrno(error), expected);
    }
}

// Fixes the limits at 2^26, 2^31, 2^33 and 2^29 bytes (64 MiB, 2 GiB, 8 GiB and 512 MiB), so
// changing any limit fails here.
TEST(CorvalenLimits, SizesArePowersOfTwo) {
    namespace L = Corvalen::CorvalenLimits;
    EXPECT_EQ(L::maxCentralDirectoryBytes, 67'108'864);
    EXPECT_EQ(L::maxPartBytes, 2'147'483'648);
    EXPECT_EQ(L::maxTotalBytes, 8'589'934'592);
    EXPECT_EQ(L::maxSharedStringBytes, 536'870'912);
}
