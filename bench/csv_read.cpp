// CSV loading and reading speed on one core, beside floors of our own (bare read(2) of the file,
// memchr counting line feeds in the loaded text) and Python's csv module, all in the same run; the
// growth of load + read from a quarter of the file to the whole. Ours and the peer are both timed
// inside their process, warm, best of 5 and of 3 (wall and CPU), the peer's interpreter start-up
// left out.
//   bench-csv_read [MEGABYTES]   (default 200)
#include "support/CSVSample.h"
#include "support/Measure.h"
#include "text/CSV.h"

#include <atomic>
#include <chrono>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Corvalen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts allocations, to show that a warm reader allocates nothing per field.
static std::atomic<std::size_t> allocations{0};

// Replaces the global allocator, so every operator new in the process, library ones included,
// bumps the counter. A zero-size request is passed to malloc as one byte so that a non-null
// pointer comes back, and a failed malloc throws bad_alloc as the standard form does.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both deletes pair with the malloc above; the sized form ignores the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {


// Turns a steady_clock span into seconds as a double; for example, 1,500,000,000 ns gives 1.5.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    // The process id in the folder name keeps runs that overlap apart; the whole folder is removed
    // at the end.
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-csv-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "bench.csv", quarter = dir / "quarter.csv";
    {
        // Shifting by 20 turns MiB into bytes, so 200 becomes 209,715,200. The enclosing block
        // frees both generated strings before any timing, so only the files remain.
        const std::string data = BenchSupport::sampleCSV(megabytes << 20);
        std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        const std::string part = BenchSupport::sampleCSV((megabytes << 20) / 4);
        std::ofstream(quarter, std::ios::binary).write(part.data(), static_cast<std::streamsize>(part.size()));
    }
    // MB here is decimal (1e6 bytes), while the sizes asked for are MiB, so a 200 MiB file reports
    // as about 209.7 MB.
    const double mb = static_cast<double>(fs::file_size(file)) / 1e6;
    // Each call of the returned closure loads and reads the file afresh. The abort on zero fields
    // stops a run that read nothing from passing as a fast one.
    auto loadRead = [](const fs::path& path) {
        return [path] {
            const CSV::LoadedFile loaded = CSV::loadFile(path);
            std::size_t n = 0;
            CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {},
                             [&](const CSVRecord& record) { n += record.size(); });
            if (n == 0) std::abort();
        };
    };
    BenchSupport::printGrowth("ours, CSV::loadFile + readRecords", std::to_string(megabytes / 4) + " MiB",
                              std::to_string(megabytes) + " MiB", BenchSupport::timedHere(loadRead(quarter), 3),
                              BenchSupport::timedHere(loadRead(file), 3));

    // Each measurement is the best of several rounds, the rounds interleaved so that noise from
    // other work on the machine falls on all of them alike.
    std::size_t records = 0, fields = 0, fieldBytes = 0;
    std::size_t readAllocations = 0;
    double bestRead = 1e9, bestLoad = 1e9, bestLoadRead = 1e9, bestLoadReadCPU = 1e9, bestFloorRead = 1e9, bestFloorLines = 1e9;
    std::size_t lines = 0;
    // The buffer is one byte longer than the file. After the whole file is copied, one byte of
    // room is left, the next read returns 0 and the loop ends. The check below then demands
    // exactly the file's size.
    std::vector<char> floorBuffer(static_cast<std::size_t>(fs::file_size(file)) + 1);
    for (int round = 0; round < 5; ++round) {
        // Floor: the bare kernel copy of the file into a warm buffer.
        auto t0 = Clock::now();
        {
            // If open fails, fd is -1, the first read fails, at stays 0 and the size check aborts.
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            std::size_t at = 0;
            for (ssize_t n; (n = ::read(fd, floorBuffer.data() + at, floorBuffer.size() - at)) > 0;)
                at += static_cast<std::size_t>(n);
            ::close(fd);
            if (at + 1 != floorBuffer.size()) std::abort();
        }
        bestFloorRead = std::min(bestFloorRead, seconds(Clock::now() - t0));

        // The loaded file is destroyed inside the timed block, so its release counts toward the
        // load time.
        t0 = Clock::now();
        { const CSV::LoadedFile loaded = CSV::loadFile(file); if (loaded.text.empty()) std::abort(); }
        bestLoad = std::min(bestLoad, seconds(Clock::now() - t0));

        t0 = Clock::now();
        const double cpu0 = BenchSupport::processCPUSeconds();
        // This load stays alive past the combined timing, because the memchr floor and the bare
        // read pass below reuse its text.
        const CSV::LoadedFile loaded = CSV::loadFile(file);
        std::size_t loadReadFields = 0;
        CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {},
                         [&](const CSVRecord& record) { loadReadFields += record.size(); });
        bestLoadRead = std::min(bestLoadRead, seconds(Clock::now() - t0));
        bestLoadReadCPU = std::min(bestLoadReadCPU, BenchSupport::processCPUSeconds() - cpu0);

        // Floor: memchr over the same loaded text, counting line feeds.
        t0 = Clock::now();
        // Each search restarts one byte past the last line feed found. A final line with no line
        // feed is not counted.
        lines = 0;
        {
            const std::string_view text = loaded.text;
            for (const char* p = text.data(), *end = p + text.size();;) {
                const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                if (found == nullptr) break;
                ++lines;
                p = static_cast<const char*>(found) + 1;
            }
        }
        bestFloorLines = std::min(bestFloorLines, seconds(Clock::now() - t0));

        // The counters are reset every round, so the printed figures come from the last round. All
        // rounds read the same text.
        records = fields = fieldBytes = 0;
        // The delta is taken around a read of text that is already loaded, so it counts only what
        // readRecords and the callback allocate.
        const std::size_t before = allocations.load();
        t0 = Clock::now();
        CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {}, [&](const CSVRecord& record) {
            ++records;
            fields += record.size();
            for (std::string_view f : record) fieldBytes += f.size();
        });
        bestRead = std::min(bestRead, seconds(Clock::now() - t0));
        readAllocations = allocations.load() - before;
        // Both passes read the same text, so their field counts must agree.
        if (loadReadFields != fields) std::abort();
    }

    // The script times its three runs itself, so interpreter start-up stays out. It keeps the
    // least wall time and the least CPU time separately, possibly from different runs, and prints
    // the counts from the last run.
    const std::string script =
        "import csv,sys,time\n"
        "best=None\n"
        "for _ in range(3):\n"
        "    t=time.perf_counter();c=time.process_time();n=0;f=0\n"
        "    with open(sys.argv[1],newline='',encoding='utf-8') as h:\n"
        "        for row in csv.reader(h):\n"
        "            n+=1;f+=len(row)\n"
        "    run=(time.perf_counter()-t,time.process_time()-c)\n"
        "    best=run if best is None else (min(best[0],run[0]),min(best[1],run[1]))\n"
        "print(best[0],best[1],n,f)\n";
    const fs::path py = dir / "read.py";
    std::ofstream(py) << script;
    // The command is plain concatenation and popen runs it through the shell.
    const std::string command = "/usr/bin/python3 " + py.string() + " " + file.string();
    double pySeconds = 0, pyCPU = 0;
    unsigned long long pyRecords = 0, pyFields = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // If fewer than four values parse, for example because python3 is missing or the script
        // fails, pySeconds is zeroed, which selects the "not available" line below.
        if (std::fscanf(pipe, "%lf %lf %llu %llu", &pySeconds, &pyCPU, &pyRecords, &pyFields) != 4) pySeconds = 0;
        ::pclose(pipe);
    }

    std::printf("CSV reading, %.1f MB, %zu records, %zu fields (%zu field bytes), best of 5\n", mb, records, fields, fieldBytes);
    std::printf("  ours   CSV::readRecords (UTF-8 in memory):            %8.1f MB/s  (%.3f s)\n", mb / bestRead, bestRead);
    std::printf("  floor  memchr counting %zu line feeds in memory:    %8.1f MB/s  (%.3f s)\n", lines, mb / bestFloorLines, bestFloorLines);
    std::printf("  ours   allocations during one whole read:               %8zu\n", readAllocations);
    std::printf("  ours   CSV::loadFile (read, detect, decode):          %8.1f MB/s  (%.3f s)\n", mb / bestLoad, bestLoad);
    std::printf("  floor  read(2) of the file into a warm buffer:        %8.1f MB/s  (%.3f s)\n", mb / bestFloorRead, bestFloorRead);
    std::printf("  ours   loadFile + readRecords:                        %8.1f MB/s  (%.3f s, %.3f s CPU)\n", mb / bestLoadRead,
                bestLoadRead, bestLoadReadCPU);
    // This floor adds the two best times, which may come from different rounds.
    std::printf("  floor  read(2) + memchr line count:                   %8.1f MB/s\n", mb / (bestFloorRead + bestFloorLines));
    if (pySeconds > 0)
        std::printf("  peer   Python csv.reader (file, decoding included):   %8.1f MB/s  (%.3f s, %.3f s CPU, %llu records, "
                    "%llu fields)\n",
                    mb / pySeconds, pySeconds, pyCPU, pyRecords, pyFields);
    else
        std::printf("  peer   Python csv.reader: not available\n");
    // Removes both CSV files and the script together.
    fs::remove_all(dir);
    return 0;
}
