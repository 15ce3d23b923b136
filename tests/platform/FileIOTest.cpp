/*
 * Tests FileIO's reading helpers on files in a per-process temporary folder. openRegularForReading
 * must refuse a FIFO, a folder or a missing path with a CorvalenError that names the file and
 * gives the reason. readWholeFile must respect its byte cap, including on a multi-megabyte file.
 * preadFully must return a short count at the end of the file.
 */
#include "platform/FileIO.h"

#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Corvalen::CorvalenError;

namespace {

fs::path scratch(const std::string& name) {
    // The process id in the folder name keeps test processes that run at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("corvalen-fileio-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

} // namespace

TEST(FileIO, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const fs::path fifo = scratch("pipe.csv");
    // Removes a FIFO left over from an earlier run, because mkfifo fails when the name already
    // exists.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        // Opening a FIFO for reading would wait for a writer, so the test would hang if the call
        // blocked.
        Corvalen::FileIO::openRegularForReading(fifo);
        FAIL() << "a FIFO was accepted";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::cannotOpen("pipe.csv", "it is not a regular file"));
    }
    try {
        Corvalen::FileIO::openRegularForReading(fifo.parent_path());
        FAIL() << "a folder was accepted";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.detail(), "it is a folder");
    }
    try {
        Corvalen::FileIO::openRegularForReading(scratch("missing.xlsx"));
        FAIL() << "a missing file was accepted";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::cannotOpen("missing.xlsx", "the file or folder no longer exists"));
    }
    fs::remove(fifo);
}

TEST(FileIO, WholeFileReadsHonourTheCap) {
    const fs::path file = scratch("ten.txt");
    std::ofstream(file) << "0123456789";
    std::string out;
    EXPECT_TRUE(Corvalen::FileIO::readWholeFile(file, 10, out));
    EXPECT_EQ(out, "0123456789");
    // A cap of 9 on a 10-byte file makes the read fail.
    EXPECT_FALSE(Corvalen::FileIO::readWholeFile(file, 9, out));
    auto opened = Corvalen::FileIO::openRegularForReading(file);
    char buf[4];
    // Asking for 4 bytes at offset 8 of a 10-byte file gives back only the 2 that exist.
    EXPECT_EQ(Corvalen::FileIO::preadFully(opened.fd.get(), buf, 4, 8, "ten.txt"), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    fs::remove(file);
}

TEST(FileIO, LargeWholeFileReadsKeepEveryByte) {
    // Past a few huge pages, and into a string that held other text before.
    const fs::path file = scratch("large.bin");
    std::string data(5'000'003, '\0');
    // (i * 131) >> 3 makes the bytes vary along the file, so a dropped or shifted block would show
    // in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) >> 3);
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    // The earlier text must be replaced, not appended to.
    std::string out = "left over";
    EXPECT_TRUE(Corvalen::FileIO::readWholeFile(file, 6'000'000, out));
    EXPECT_TRUE(out == data);
    // A cap one byte below the 5'000'003-byte size must fail.
    EXPECT_FALSE(Corvalen::FileIO::readWholeFile(file, 5'000'002, out));
    fs::remove(file);
}
