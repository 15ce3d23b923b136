/*
 * Holds a workbook package as an ordered list of named parts and turns it into a ZIP through
 * RawZipBuilder. minimal fills in the content types, the root and workbook relationships, the
 * workbook and one empty sheet per name. set, remove and at then edit parts by name, and builder
 * adds each part, in list order, as a stored or deflated entry depending on deflate. relsXML and
 * workbookXML produce the shared XML, and TempDir makes a per-process temporary folder.
 */
#include "support/WorkbookPackage.h"

#include "support/RawZipBuilder.h"

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace Corvalen::Testing {

WorkbookPackage WorkbookPackage::minimal(const std::vector<std::string>& sheetNames) {
    WorkbookPackage p;
    std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    std::string sheets, wbRels;
    std::vector<std::vector<std::string>> rels;
    // Sheets are numbered from 1, and each number names the part, the sheetId and the relationship
    // id, so {"A", "B"} gives sheet1.xml with rId1 and sheet2.xml with rId2.
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheets += "<sheet name=\"" + sheetNames[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
    }
    types += "</Types>";
    p.set("[Content_Types].xml", types);
    p.set("_rels/.rels", relsXML({{"rId1", "officeDocument", "xl/workbook.xml"}}));
    p.set("xl/workbook.xml", workbookXML("<sheets>" + sheets + "</sheets>"));
    p.set("xl/_rels/workbook.xml.rels", relsXML(rels));
    for (std::size_t i = 0; i < sheetNames.size(); ++i)
        p.set("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
              std::string("<worksheet xmlns=\"") + mainNS + "\"><dimension ref=\"A1\"/><sheetData/></worksheet>");
    return p;
}

WorkbookPackage& WorkbookPackage::set(const std::string& name, const std::string& content) {
    // The first part with the name has its content replaced and keeps its place; a new name is
    // appended at the end, which is also its place in the archive.
    for (auto& [n, c] : parts)
        if (n == name) {
            c = content;
            return *this;
        }
    parts.emplace_back(name, content);
    return *this;
}

WorkbookPackage& WorkbookPackage::remove(const std::string& name) {
    // Removes every part with that name; an unknown name changes nothing.
    std::erase_if(parts, [&](const auto& part) { return part.first == name; });
    return *this;
}

std::string& WorkbookPackage::at(const std::string& name) {
    for (auto& [n, c] : parts)
        if (n == name) return c;
    throw std::out_of_range("no part " + name);
}

RawZipBuilder WorkbookPackage::builder() const {
    RawZipBuilder zip;
    for (const auto& [name, content] : parts) {
        if (deflate) zip.deflated(name, content);
        else zip.stored(name, content);
    }
    return zip;
}

std::string WorkbookPackage::bytes() const { return builder().build(); }
void WorkbookPackage::writeTo(const std::filesystem::path& path) const { builder().writeTo(path); }

std::string relsXML(const std::vector<std::vector<std::string>>& items) {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") + packageRelNS + "\">";
    for (const auto& item : items) {
        // Items are Id, Type, Target and an optional TargetMode, and fewer than three throw from
        // at. A type without "://" is taken as short, so "worksheet" becomes relNS followed by
        // "/worksheet".
        const std::string type = item.at(1).find("://") == std::string::npos ? std::string(relNS) + "/" + item[1] : item[1];
        xml += "<Relationship Id=\"" + item.at(0) + "\" Type=\"" + type + "\" Target=\"" + item.at(2) + "\"";
        if (item.size() > 3) xml += " TargetMode=\"" + item[3] + "\"";
        xml += "/>";
    }
    return xml + "</Relationships>";
}

std::string workbookXML(const std::string& inner) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + mainNS + "\" xmlns:r=\"" + relNS +
           "\">" + inner + "</workbook>";
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id and a per-process counter keep names apart across parallel test processes and
    // within one. A leftover folder with the same name is removed first.
    path_ = std::filesystem::temp_directory_path() /
            ("corvalen-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace Corvalen::Testing
