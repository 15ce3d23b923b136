#pragma once

#include "package/XElement.h"
#include "sheet/GridMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Comments parts (the texts of a sheet's notes) brought in line with a sheet whose rows and
// columns move, and the texts of threaded comments that replace them. Nothing here throws on bad
// input: a part that cannot be read gives no result and the caller decides.
namespace Corvalen::PartRewriters {

// Note texts by cell reference, as written in the "ref" attributes.
using NoteTexts = std::unordered_map<std::string, std::string>;

// One comments part parsed once and written for any number of grids; writing leaves it as it is.
class CommentSource {
public:
    struct Item {
        XElement el;
        std::int64_t row = 0; // 1-based
        std::int64_t col = 0;
    };
    struct Written {
        std::string bytes;
        std::int64_t notWritten = 0; // comments whose cells are gone or whose ref cannot be read
    };

    // None when the part does not parse. The comments whose ref is a key of `overrides` get that
    // text as their only text run. `label` names the part in the (absorbed) parse error.
    static std::shared_ptr<const CommentSource> init(std::string_view bytes, const std::string& label,
                                                     const NoteTexts& overrides);

    CommentSource(const CommentSource&) = delete;
    CommentSource& operator=(const CommentSource&) = delete;

    Written write(const GridMap& grid) const;

    const XElement root;
    const std::optional<XElement> list; // the first commentList
    const std::vector<Item> items;      // comments with a readable ref, in document order
    const std::int64_t unplaced;        // comments without one

private:
    CommentSource(XElement root, std::optional<XElement> list, std::vector<Item> items, std::int64_t unplaced);
};

struct RewrittenComments {
    std::optional<std::string> bytes; // none when the part does not parse
    std::int64_t notWritten = 0;

    friend bool operator==(const RewrittenComments&, const RewrittenComments&) = default;
};

// The in-place road: the bytes unchanged under the identity grid without overrides (once they
// parse), else the part written through a CommentSource.
RewrittenComments rewriteCommentsPart(std::string_view bytes, const GridMap& grid, const std::string& label,
                                      const NoteTexts& overrides);

// The text of every thread of a threaded-comments part, by cell reference: the first comment,
// then each reply after two line feeds and "Reply: ". Empty when the part does not parse.
NoteTexts threadedCommentTexts(std::string_view bytes);

} // namespace Corvalen::PartRewriters
