/*
 * Pure string functions over slash-separated part names. segments drops empty segments, so
 * doubled, leading or trailing slashes vanish and "a//b/" is treated like "a/b"; resolve and
 * relativePath work on segment lists and join puts the result back together.
 */
#include "workbook/OPCPaths.h"

#include <vector>

namespace Corvalen::OPC {

namespace {

// "/xl//a.xml" gives {"xl", "a.xml"}; the views point into path, which must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) out.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

std::string join(const std::vector<std::string_view>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

} // namespace

std::string relsPath(std::string_view partName) {
    if (partName.empty()) return "_rels/.rels";
    const std::size_t slash = partName.rfind('/');
    // "xl/worksheets/sheet1.xml" gives "xl/worksheets/_rels/sheet1.xml.rels"; a part with no
    // folder gives "_rels/<name>.rels".
    const std::string_view folder = slash == std::string_view::npos ? std::string_view{} : partName.substr(0, slash);
    const std::string_view file = slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    std::string out(folder);
    if (!out.empty()) out += '/';
    out += "_rels/";
    out += file;
    out += ".rels";
    return out;
}

std::string resolve(std::string_view target, std::string_view basePart) {
    std::string normal(target);
    for (char& c : normal)
        if (c == '\\') c = '/';
    std::vector<std::string_view> list;
    // A relative target starts from the base part's folder, a "/" target from the root:
    // "../media/image1.png" from "xl/drawings/drawing1.xml" gives "xl/media/image1.png".
    if (normal.empty() || normal.front() != '/') {
        list = segments(basePart);
        if (!list.empty()) list.pop_back();
    }
    for (std::string_view segment : segments(normal)) {
        if (segment == ".") continue;
        if (segment == "..") {
            // ".." above the root is dropped rather than failing.
            if (!list.empty()) list.pop_back();
            continue;
        }
        list.push_back(segment);
    }
    return join(list);
}

std::string relativePath(std::string_view targetPart, std::string_view sourcePart) {
    std::vector<std::string_view> folder = segments(sourcePart);
    if (!folder.empty()) folder.pop_back();
    const std::vector<std::string_view> target = segments(targetPart);
    std::size_t common = 0;
    while (common < folder.size() && common + 1 < target.size() && folder[common] == target[common]) ++common;
    std::vector<std::string_view> out(folder.size() - common, "..");
    out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(common), target.end());
    return join(out);
}

} // namespace Corvalen::OPC
