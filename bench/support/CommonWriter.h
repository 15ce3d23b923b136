#pragma once
// Inputs written by libxlsxwriter, as a user's workbooks are written by a common library: shared
// strings, a <dimension> on every sheet, a style sheet of its own; ours and the peers read the
// same files. Writing a large one takes long (deflate at zlib's default level), so each is
// written once into a folder of inputs, under a name that says what it holds, and reused by later
// runs: CORVALEN_BENCH_INPUTS, else <temp>/corvalen-bench-inputs. A bench changes the name
// whenever it changes what it writes.

#include "Measure.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <xlsxwriter.h>

namespace BenchSupport {

inline std::filesystem::path inputsFolder() {
    const char* env = std::getenv("CORVALEN_BENCH_INPUTS");
    return env != nullptr && *env != '\0' ? std::filesystem::path(env)
                                          : std::filesystem::temp_directory_path() / "corvalen-bench-inputs";
}

// The input `name`.xlsx of the inputs folder, written first by `write` when it is not there; the
// writing runs in a child process, so the bench stays small.
inline std::filesystem::path commonWriterInput(const std::string& name, const std::function<void(lxw_workbook*)>& write) {
    namespace fs = std::filesystem;
    const fs::path folder = inputsFolder();
    const fs::path path = folder / (name + ".xlsx");
    if (fs::exists(path)) return path;
    fs::create_directories(folder);
    const fs::path partial = folder / (name + ".partial-" + std::to_string(::getpid()) + ".xlsx");
    std::fprintf(stderr, "writing the input %s with libxlsxwriter once; later runs reuse it\n", path.c_str());
    const Measure made = measured([&] {
        lxw_workbook_options options{};
        options.use_zip64 = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(partial.c_str(), &options);
        if (workbook == nullptr) throw std::runtime_error("libxlsxwriter could not create " + partial.string());
        write(workbook);
        if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter could not finish " + name);
    });
    std::error_code ignored;
    if (!made.ok) {
        fs::remove(partial, ignored);
        throw std::runtime_error("could not write the input " + name);
    }
    fs::rename(partial, path); // whole or not at all, also when two benches write it at once
    return path;
}

// A number format of the workbook, such as "yyyy-mm-dd".
inline lxw_format* numberFormat(lxw_workbook* workbook, const char* format) {
    lxw_format* f = workbook_add_format(workbook);
    format_set_num_format(f, format);
    return f;
}

} // namespace BenchSupport
