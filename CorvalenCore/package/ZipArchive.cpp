#include "package/ZipArchive.h"

#include "workbook/CorvalenError.h"

namespace Corvalen {

ZipArchive::ZipArchive(const std::filesystem::path& url) : url_(url) {
    throw CorvalenError::unsupported("ZIP reading is not built yet.");
}

const ZipArchive::Entry* ZipArchive::entry(std::string_view) const { return nullptr; }
std::vector<std::string> ZipArchive::entryNames() const { return {}; }
bool ZipArchive::owns(const Entry&) const { return false; }
std::string ZipArchive::data(std::string_view, std::uint64_t) const { return {}; }
std::string ZipArchive::entryData(const Entry&, std::uint64_t) const { return {}; }
void ZipArchive::read(const Entry&, std::uint64_t, Consumer, CancelTest) const {}
void ZipArchive::verify(const Entry&, std::uint64_t, CancelTest) const {}
std::string ZipArchive::decodeName(std::string_view bytes) { return std::string(bytes); }
std::optional<std::string> ZipArchive::nameProblem(std::string_view) { return std::nullopt; }

} // namespace Corvalen
