/*
 * Rewrites a sheet's comments part for a copy whose rows and columns may move. CommentSource::init
 * parses the part once, replaces the text of notes whose ref is in the overrides, and records each
 * comment with its parsed cell. write copies the root and every node but the commentList, which it
 * rebuilds: each comment is copied unchanged when the grid is an identity, else written under its
 * mapped ref or counted as not written. rewriteCommentsPart joins the two steps, and
 * threadedCommentTexts builds override texts from threaded comments.
 */
#include "output/CommentParts.h"

#include "output/PartText.h"
#include "package/XMLEscaping.h"
#include "package/XMLWriter.h"
#include "workbook/A1.h"
#include "base/CorvalenError.h"

namespace Corvalen::PartRewriters {

namespace {

// A parse failure becomes none rather than an exception, so every caller can treat a damaged part
// as unreadable.
std::optional<XElement> parsed(std::string_view bytes, const std::string& label) {
    try {
        return XElement::parse(bytes, label);
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
}

// The prefix of a qualified name with its colon ("x:" for "x:text"), or nothing.
std::string_view prefixOf(std::string_view name) {
    // rfind takes the last colon, so the prefix is everything up to and including it.
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

void writeChildren(const XElement& element, XMLWriter& writer) {
    for (const XElement::Child& child : element.childNodes()) {
        if (const XElement* e = std::get_if<XElement>(&child)) e->write(writer);
        else if (const XElement::Text* t = std::get_if<XElement::Text>(&child)) writer.rawText(t->raw);
        else writer.raw(std::get<XElement::Other>(child).raw);
    }
}

// The comment as a new element whose ref names its new cell; the source element stays as it is.
void writeMoved(const XElement& comment, std::int64_t row, std::int64_t col, XMLWriter& writer) {
    // Only the first ref attribute is rewritten; the attribute's position and every other
    // attribute stay as they were. The new value is the column letters followed by the row number.
    std::vector<XAttr> attrs = comment.attrs();
    const std::string ref = A1::columnLetters(col) + std::to_string(row);
    for (XAttr& a : attrs)
        if (a.name == "ref") {
            a.value = ref;
            break;
        }
    const std::string name = comment.name();
    writer.start(name, attrs);
    writeChildren(comment, writer);
    writer.end(name);
}

} // namespace

CommentSource::CommentSource(XElement root, std::optional<XElement> list, std::vector<Item> items,
                             std::int64_t unplaced)
    : root(std::move(root)), list(std::move(list)), items(std::move(items)), unplaced(unplaced) {}

std::shared_ptr<const CommentSource> CommentSource::init(std::string_view bytes, const std::string& label,
                                                         const NoteTexts& overrides) {
    std::optional<XElement> root = parsed(bytes, label);
    // A part that does not parse yields a null pointer, which AnnotationCache stores to mark the
    // part as unreadable.
    if (!root) return nullptr;
    root->addDefaultMainNamespace();
    std::optional<XElement> list = root->child("commentList");
    std::vector<Item> items;
    std::int64_t unplaced = 0;
    if (list) {
        for (const XElement& comment : list->children("comment")) {
            if (!overrides.empty()) {
                const std::optional<std::string> ref = comment.attr("ref");
                const auto found = ref ? overrides.find(*ref) : overrides.end();
                if (found != overrides.end()) {
                    if (std::optional<XElement> text = comment.child("text")) {
                        // The new run takes the prefix of the element that holds it.
                        XElement run(std::string(prefixOf(text->name())) + "t", {{"xml:space", "preserve"}});
                        run.setChildNodes({XElement::Text{XML::escapeCellText(found->second)}});
                        text->setChildNodes({run});
                    }
                }
            }
            const std::optional<std::string> ref = comment.attr("ref");
            const std::optional<CellAddr> cell = ref ? A1::parseCell(*ref) : std::nullopt;
            // A comment without a ref, or with one that is not a cell address, is never written;
            // it only adds to unplaced, which write reports as notWritten.
            if (cell) items.push_back({comment, cell->row, cell->col});
            else ++unplaced;
        }
    }
    return std::shared_ptr<const CommentSource>(
        new CommentSource(std::move(*root), std::move(list), std::move(items), unplaced));
}

CommentSource::Written CommentSource::write(const GridMap& grid) const {
    Written out;
    out.notWritten = unplaced;
    // With both axes identity, each comment is copied as read, ref included, and no mapping is
    // done.
    const bool identity = grid.rows.isIdentity() && grid.cols.isIdentity();
    XMLWriter writer;
    writer.buf.reserve(512);
    writer.declaration();
    const std::string rootName = root.name();
    writer.start(rootName, root.attrs());
    for (const XElement::Child& child : root.childNodes()) {
        const XElement* e = std::get_if<XElement>(&child);
        // Every node other than the commentList element is copied as it stands, including text and
        // other raw nodes between the children.
        if (!e || !list || !(*e == *list)) {
            if (e) e->write(writer);
            else if (const XElement::Text* t = std::get_if<XElement::Text>(&child)) writer.rawText(t->raw);
            else writer.raw(std::get<XElement::Other>(child).raw);
            continue;
        }
        const std::string listName = list->name();
        writer.start(listName, list->attrs());
        for (const Item& item : items) {
            if (identity) {
                item.el.write(writer);
                continue;
            }
            const std::optional<std::int64_t> row = grid.rows.map(item.row);
            const std::optional<std::int64_t> col = grid.cols.map(item.col);
            // A note whose cell lands beyond the sheet's edges goes with that cell.
            if (!row || !col || !A1::isInGrid(*row, *col)) {
                ++out.notWritten;
                continue;
            }
            writeMoved(item.el, *row, *col, writer);
        }
        writer.end(listName);
    }
    writer.end(rootName);
    out.bytes = std::move(writer.buf);
    return out;
}

RewrittenComments rewriteCommentsPart(std::string_view bytes, const GridMap& grid, const std::string& label,
                                      const NoteTexts& overrides) {
    // When nothing moves and there are no overrides, the original bytes are returned unchanged
    // with zero unwritten. The parse still runs, so a part that does not parse gives none here as
    // well.
    if (grid.rows.isIdentity() && grid.cols.isIdentity() && overrides.empty()) {
        if (!parsed(bytes, label)) return {std::nullopt, 0};
        return {std::string(bytes), 0};
    }
    const std::shared_ptr<const CommentSource> source = CommentSource::init(bytes, label, overrides);
    if (!source) return {std::nullopt, 0};
    CommentSource::Written written = source->write(grid);
    return {std::move(written.bytes), written.notWritten};
}

// Texts are keyed by ref, with the root comment first and each reply after it. Whatever order they
// appear in, a root "Check" and a reply "Done" on one ref give "Check\n\nReply: Done", because the
// root's text is inserted at the front of the entry. An entry without a ref is skipped, and one
// without a text element adds empty text.
NoteTexts threadedCommentTexts(std::string_view bytes) {
    NoteTexts texts;
    const std::optional<XElement> root = parsed(bytes, "threaded comments");
    if (!root) return texts;
    for (const XElement& comment : root->children("threadedComment")) {
        const std::optional<std::string> ref = comment.attr("ref");
        if (!ref) continue;
        const std::optional<XElement> textElement = comment.child("text");
        const std::string text = textElement ? textElement->text() : std::string();
        std::string& entry = texts[*ref];
        if (!comment.attr("parentId")) entry.insert(0, text);
        else entry += "\n\nReply: " + text;
    }
    return texts;
}

} // namespace Corvalen::PartRewriters
