// Opens a workbook from arbitrary bytes and reads its model, queries, styles, shared strings and
// its inspection.
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/WorkbookInspection.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file, rewritten per input: the package reader reads a file descriptor.
int memoryFile() {
    // Created once per process and reused for every input; on failure it stays negative, and every
    // input is then skipped.
    static const int fd = ::memfd_create("workbook_open", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memoryFile();
    // Truncating to zero drops the previous input's bytes before the new ones are written.
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    // pwrite may write less than asked, so the loop carries on from where it stopped, and gives up
    // on an error or a zero-byte write.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    // The /proc path lets the open-by-path calls read the memory file.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        const auto wb = Corvalen::SourceWorkbook::open(path);
        (void)wb->worksheets();
        (void)wb->skippedParts();
        (void)wb->lostReferencedPart();
        (void)wb->allTableNames();
        (void)wb->tableNames(wb->sheets());
        (void)wb->hasDDELinks();
        for (const auto& sheet : wb->sheets()) (void)wb->sheetNamed(sheet.name);
        (void)wb->styles()->dateKinds();
        (void)wb->styles()->xml();
        if (wb->themePart()) {
            // This has its own catch, so a theme that fails to read does not skip the shared
            // strings below.
            try {
                (void)Corvalen::SourceWorkbook::themeXML(
                    wb->package().partData(*wb->themePart(), Corvalen::OPCPackage::wholePartCap));
            } catch (const Corvalen::CorvalenError&) {
            }
        }
        const auto& strings = wb->sharedStrings();
        // At most 64 strings are written out.
        for (std::size_t i = 0; i < strings.size() && i < 64; ++i) (void)strings[i].xml();
    } catch (const Corvalen::CorvalenError&) {
    }
    (void)Corvalen::WorkbookInspection::inspect(path);
    return 0;
}
