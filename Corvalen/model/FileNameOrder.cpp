/*
 * Sorts paths in a root-locale order that ignores case and compares runs of digits by their value.
 * Each thread builds one ICU collator at secondary strength with numeric collation on. A path's
 * key is the collator's binary sort key, so comparing keys byte by byte gives the collator's
 * order. sortByKeys sorts indices stably and then moves the paths into that order.
 */
#include "model/FileNameOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

namespace Corvalen {
namespace {

// One collator per thread: ICU collators are not safe to share while in use.
icu::Collator* fileNameCollator() {
    // Built once per thread on first use. If creation fails, the pointer stays null and
    // fileNameOrderKey falls back to the raw path bytes.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        // Secondary strength ignores case but keeps accents: "a" and "A" tie, while "a" and "á"
        // differ. Numeric collation puts "file2" before "file10".
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

std::string sortKey(icu::Collator& collator, const std::string& path) {
    // Bytes that are not UTF-8 become U+FFFD for ordering only; the path keeps them.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(path);
    // Starts with 64 bytes. When getSortKey reports a longer key, the buffer grows to that length
    // and the key is made again.
    std::string key(64, '\0');
    for (;;) {
        const int32_t length =
            collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= static_cast<int32_t>(key.size())) {
            // The length counts the closing zero. The max keeps a length of 0 from wrapping below
            // zero.
            key.resize(static_cast<std::size_t>(std::max(length, 1)) - 1); // without its closing zero
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

} // namespace

std::string fileNameOrderKey(const std::filesystem::path& path) {
    icu::Collator* collator = fileNameCollator();
    return collator ? sortKey(*collator, path.native()) : path.native();
}

void sortByKeys(std::vector<std::filesystem::path>& paths, const std::vector<std::string_view>& keys) {
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted rather than paths because the keys line up with the paths' original
    // positions.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(paths.size());
    // Moving each path once leaves the old vector's entries empty before it is replaced.
    for (std::size_t index : order) sorted.push_back(std::move(paths[index]));
    paths = std::move(sorted);
}

void sortByFileNameOrder(std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    // Each key is made once here, not on every comparison.
    for (const auto& path : paths) keys.push_back(fileNameOrderKey(path));
    sortByKeys(paths, std::vector<std::string_view>(keys.begin(), keys.end()));
}

} // namespace Corvalen
