#include "output/RunJournal.h"

#include "platform/FileCalls.h"
#include "platform/FileIO.h"
#include "platform/RandomUUID.h"
#include "platform/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Corvalen::RunJournal {

namespace fs = std::filesystem;

namespace {

// One lock for the current journal, the set of journals this process has open, and every write to
// a journal file.
struct JournalState {
    std::mutex lock;
    std::optional<fs::path> current;
    bool keepCurrent = false; // its run left something that only recovery can remove
    // Journals begun and not ended: recovery in this process never touches them, whatever the
    // timing of a run that begins while a recovery is going.
    std::set<std::string> open; // file names: the UUID makes them unique
};

JournalState& state() {
    static JournalState s;
    return s;
}

// Creates each missing folder of the path, private to the user, and syncs the folder that holds
// each new one. A failure shows when the journal file is created.
void createPrivateFolders(const fs::path& folder) {
    fs::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) FileCalls::syncFolder(partial.parent_path());
    }
}

} // namespace

bool detail::isOpenHere(const fs::path& journal) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return s.open.count(journal.filename().string()) != 0;
}

std::optional<fs::path> currentJournal() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return s.current;
}

void begin(const fs::path& folder) {
    std::error_code ec;
    fs::path absoluteFolder = fs::absolute(folder, ec);
    if (ec) absoluteFolder = folder;
    createPrivateFolders(absoluteFolder);
    const fs::path journal =
        absoluteFolder / ("run-" + std::to_string(::getpid()) + "-" + RandomUUID::newText() + ".jsonl");
    auto& s = state();
    {
        // Marked open before the file exists, so no recovery can see it unmarked.
        std::lock_guard guard(s.lock);
        s.open.insert(journal.filename().string());
    }
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        // A journal that a power cut loses leaves the run's files to no recovery.
        FileCalls::syncFolder(absoluteFolder);
    }
    std::lock_guard guard(s.lock);
    s.current = journal;
    s.keepCurrent = false;
}

void end() {
    auto& s = state();
    std::optional<fs::path> journal;
    bool keep = false;
    {
        std::lock_guard guard(s.lock);
        journal.swap(s.current);
        keep = std::exchange(s.keepCurrent, false);
    }
    if (!journal) return;
    // A journal that a power cut brings back would make the next recovery delete the finished
    // run's outputs.
    if (!keep && ::unlink(journal->c_str()) == 0) FileCalls::syncFolder(journal->parent_path());
    // Only once the file is gone may a recovery of this process treat the name as abandoned.
    std::lock_guard guard(s.lock);
    s.open.erase(journal->filename().string());
}

void keepForRecovery() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    if (s.current) s.keepCurrent = true;
}

void record(const Entry& entry) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    if (!s.current) return;
    auto line = encode(entry);
    if (!line) return;
    *line += '\n';
    int fd;
    do {
        fd = ::open(s.current->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    FileIO::UniqueFd owner(fd);
    ::lseek(fd, 0, SEEK_END);
    FileIO::writeFully(fd, line->data(), line->size());
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
}

void noteTemp(const fs::path& url) {
    std::error_code ec;
    fs::path absolutePath = fs::absolute(url, ec);
    record(Entry{"temp", (ec ? url : absolutePath).string(), std::nullopt, std::nullopt, std::nullopt});
}

void noteMoved(const fs::path& from, const fs::path& to) {
    // As the other lines name the folder: absolute, without a trailing slash.
    const auto folderText = [](const fs::path& folder) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(folder, ec);
        std::string text = (ec ? folder : absolute).string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        return text;
    };
    record(Entry{"moved", folderText(from), std::nullopt, std::nullopt, std::nullopt, folderText(to)});
}

namespace {

std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> bytesOfHex(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

} // namespace

std::optional<std::string> encode(const Entry& entry) {
    // A path is bytes, and JSON text is Unicode: a path that is not UTF-8 is kept whole in hex
    // ("pathBytes") beside its repaired text.
    nlohmann::json object = {{"kind", entry.kind}, {"path", UnicodeText::repairUTF8(entry.path)}};
    if (!UnicodeText::isValidUTF8(entry.path)) object["pathBytes"] = hexOf(entry.path);
    if (entry.to) {
        object["to"] = UnicodeText::repairUTF8(*entry.to);
        if (!UnicodeText::isValidUTF8(*entry.to)) object["toBytes"] = hexOf(*entry.to);
    }
    if (entry.dev) object["dev"] = *entry.dev;
    if (entry.ino) object["ino"] = *entry.ino;
    if (entry.btime) object["btime"] = *entry.btime;
    if (entry.size) object["size"] = *entry.size;
    if (entry.mtime) object["mtime"] = *entry.mtime;
    if (entry.gen) object["gen"] = *entry.gen;
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a kind that is not UTF-8
    }
}

std::optional<Entry> decode(std::string_view line) {
    // Every line we write is UTF-8 text: one that is not was cut inside a character, or is not ours.
    if (!UnicodeText::isValidUTF8(line)) return std::nullopt;
    nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    const auto kind = object.find("kind");
    const auto path = object.find("path");
    if (kind == object.end() || !kind->is_string() || path == object.end() || !path->is_string()) return std::nullopt;
    Entry entry{kind->get<std::string>(), path->get<std::string>(), std::nullopt, std::nullopt, std::nullopt};
    if (const auto bytes = object.find("pathBytes"); bytes != object.end()) {
        if (!bytes->is_string()) return std::nullopt;
        auto path = bytesOfHex(bytes->get<std::string>());
        if (!path) return std::nullopt;
        entry.path = std::move(*path);
    }
    if (const auto to = object.find("to"); to != object.end()) {
        if (!to->is_string()) return std::nullopt;
        entry.to = to->get<std::string>();
        if (const auto bytes = object.find("toBytes"); bytes != object.end()) {
            if (!bytes->is_string()) return std::nullopt;
            entry.to = bytesOfHex(bytes->get<std::string>());
            if (!entry.to) return std::nullopt;
        }
    }
    if (const auto dev = object.find("dev"); dev != object.end()) {
        if (!dev->is_number_integer()) return std::nullopt;
        if (dev->is_number_unsigned() && dev->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        entry.dev = dev->get<std::int64_t>();
    }
    if (const auto ino = object.find("ino"); ino != object.end()) {
        if (!ino->is_number_unsigned()) return std::nullopt;
        entry.ino = ino->get<std::uint64_t>();
    }
    for (const auto& [key, field] : {std::pair{"btime", &Entry::btime}, std::pair{"mtime", &Entry::mtime}}) {
        const auto value = object.find(key);
        if (value == object.end()) continue;
        if (!value->is_number_integer()) return std::nullopt;
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        entry.*field = value->get<std::int64_t>();
    }
    if (const auto size = object.find("size"); size != object.end()) {
        if (!size->is_number_unsigned()) return std::nullopt;
        entry.size = size->get<std::uint64_t>();
    }
    if (const auto gen = object.find("gen"); gen != object.end()) {
        if (!gen->is_number_unsigned() || gen->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
        entry.gen = static_cast<std::uint32_t>(gen->get<std::uint64_t>());
    }
    return entry;
}

Entry entryOf(std::string kind, std::string path, const FileCalls::FileIdentity& identity) {
    Entry entry{std::move(kind), std::move(path), identity.device, identity.inode, identity.birthNanoseconds};
    entry.size = identity.size;
    entry.mtime = identity.modifiedNanoseconds;
    entry.gen = identity.generation;
    return entry;
}

std::optional<FileCalls::FileIdentity> identityIn(const Entry& entry) {
    if (!entry.dev || !entry.ino) return std::nullopt;
    return FileCalls::FileIdentity{*entry.dev, *entry.ino, entry.btime, entry.size, entry.mtime, entry.gen};
}

} // namespace Corvalen::RunJournal
