#pragma once

// Builds small workbook packages for tests, part by part, on top of RawZipBuilder.

#include "support/RawZipBuilder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Corvalen::Testing {

inline constexpr const char* mainNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* relNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* packageRelNS = "http://schemas.openxmlformats.org/package/2006/relationships";

struct WorkbookPackage {
    std::vector<std::pair<std::string, std::string>> parts; // in archive order
    bool deflate = true;

    // Content types, package relationships, a workbook part and one worksheet per name.
    static WorkbookPackage minimal(const std::vector<std::string>& sheetNames = {"Sheet1"});

    // Replaces the part's content, or adds the part at the end.
    WorkbookPackage& set(const std::string& name, const std::string& content);
    WorkbookPackage& remove(const std::string& name);
    std::string& at(const std::string& name);

    // The archive as a raw builder, for tests that make its records lie.
    RawZipBuilder builder() const;
    std::string bytes() const;
    void writeTo(const std::filesystem::path& path) const;
};

// A relationships part of (Id, Type suffix or full URI, Target) triples; a type without "://"
// gets the officeDocument relationships prefix.
std::string relsXML(const std::vector<std::vector<std::string>>& items);

// A workbook part around the given inner XML.
std::string workbookXML(const std::string& inner);

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace Corvalen::Testing
