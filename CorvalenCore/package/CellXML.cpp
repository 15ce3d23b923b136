/*
 * Writes one cell as a c element straight into an XMLWriter's buffer. writeXML tries writePlainXML
 * first, which sizes the buffer once and writes through a pointer. When that declines,
 * writeTaggedXML appends piece by piece, escapes attribute and text values, and also writes extra
 * attributes, the formula and inline strings. Both close the writer's pending tag before touching
 * its buffer, and both put r, s and t first, then the f child, then is or v.
 */
#include "package/Cell.h"

#include "package/XMLWriter.h"

#include <cstring>

namespace Corvalen {

namespace {

void attribute(std::string& buf, std::string_view name) {
    buf.push_back(' ');
    buf.append(name);
    buf.append("=\"", 2);
}

// Whether text escaping leaves every byte of `text` as it is.
bool unescaped(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Any of these bytes would be rewritten by escaping, so the value could not be copied as
        // raw bytes.
        if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == 0xEF) return false;
    }
    return true;
}

char* put(char* p, std::string_view bytes) {
    std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
}

} // namespace

// Most cells hold only a place, a style, a type and a value that needs no escaping: their bytes
// are put in one stretch of the buffer rather than appended piece by piece.
bool Cell::writePlainXML(XMLWriter& writer, std::string_view rowDigits, std::int64_t col) const {
    // A cell with an ext, a type code outside typeNames or an inline string needs what only the
    // tagged path writes.
    if (ext || tcode >= typeNames.size() || tcode == typeInlineString) return false;
    const std::string_view value = v ? v.view() : std::string_view();
    if (!unescaped(value)) return false;
    writer.closePendingTag();
    std::string& buf = writer.buf;
    const std::size_t at = buf.size();
    // Place, style and type take at most 80 bytes, the value's tags 12.
    buf.resize(at + 96 + value.size());
    char* p = buf.data() + at;
    p = put(p, "<c r=\"");
    p = XMLWriter::putColumnLetters(p, col);
    p = put(p, rowDigits);
    *p++ = '"';
    if (styleS != 0) {
        p = put(p, " s=\"");
        p = XMLWriter::putInt(p, styleS);
        *p++ = '"';
    }
    if (tcode != typeNone) {
        p = put(p, " t=\"");
        p = put(p, typeNames[tcode]);
        *p++ = '"';
    }
    // An absent value gives a self-closed c, while an empty but present one still writes <v/>,
    // keeping the two cases apart.
    if (!v) p = put(p, "/>");
    else if (value.empty()) p = put(p, "><v/></c>");
    else p = put(put(put(p, "><v>"), value), "</v></c>");
    buf.resize(static_cast<std::size_t>(p - buf.data()));
    return true;
}

void Cell::writeXML(XMLWriter& writer, std::int64_t row, std::int64_t col) const {
    if (row >= 1 && col >= 1) {
        char digits[XMLWriter::intBytes];
        // putInt returns the end of the digits it wrote, which fixes the view's length.
        const std::string_view rowDigits(digits, static_cast<std::size_t>(XMLWriter::putInt(digits, row) - digits));
        if (writePlainXML(writer, rowDigits, col)) return;
    }
    writeTaggedXML(writer, row, col);
}

void Cell::writeXML(XMLWriter& writer, std::int64_t row, std::string_view rowDigits, std::int64_t col) const {
    if (row >= 1 && col >= 1 && writePlainXML(writer, rowDigits, col)) return;
    writeTaggedXML(writer, row, col);
}

void Cell::writeTaggedXML(XMLWriter& writer, std::int64_t row, std::int64_t col) const {
    writer.closePendingTag();
    std::string& buf = writer.buf;
    buf.append("<c", 2);
    // A cell read without r has no place of its own (row and column 0): it is written without one,
    // as A0 would lie outside the sheet.
    if (row >= 1 && col >= 1) {
        buf.append(" r=\"", 4);
        writer.writeColumnLetters(col);
        writer.writeInt(row);
        buf.push_back('"');
    }
    if (styleS != 0) {
        attribute(buf, "s");
        writer.writeInt(styleS);
        buf.push_back('"');
    }
    if (tcode != typeNone) {
        attribute(buf, "t");
        if (tcode < typeNames.size()) buf.append(typeNames[tcode]);
        else if (ext && ext->otherType) writer.writeEscapedAttr(*ext->otherType);
        buf.push_back('"');
    }
    const CellFormula* f = nullptr;
    const std::string* storedInline = nullptr;
    if (ext) {
        for (const XAttr& attr : ext->extra) {
            attribute(buf, attr.name);
            writer.writeEscapedAttr(attr.value);
            buf.push_back('"');
        }
        if (ext->formula) f = &*ext->formula;
        if (ext->inlineRaw) storedInline = &*ext->inlineRaw;
    }
    // An inline-string cell with neither a stored is element nor a value writes no is child.
    const bool inlineString = tcode == typeInlineString && (storedInline || v);
    if (!f && !inlineString && !v) {
        buf.append("/>", 2);
        return;
    }
    buf.push_back('>');
    if (f) {
        buf.append("<f", 2);
        if (f->type) {
            attribute(buf, "t");
            writer.writeEscapedAttr(*f->type);
            buf.push_back('"');
        }
        if (f->ref) {
            attribute(buf, "ref");
            writer.writeEscapedAttr(*f->ref);
            buf.push_back('"');
        }
        if (f->si) {
            attribute(buf, "si");
            writer.writeEscapedAttr(*f->si);
            buf.push_back('"');
        }
        for (const XAttr& attr : f->other) {
            attribute(buf, attr.name);
            writer.writeEscapedAttr(attr.value);
            buf.push_back('"');
        }
        // An empty formula text gives a self-closed f.
        if (f->text.empty()) {
            buf.append("/>", 2);
        } else {
            buf.push_back('>');
            writer.writeEscapedText(f->text);
            buf.append("</f>", 4);
        }
    }
    if (inlineString) {
        if (storedInline) {
            // The stored text is already a whole is element in XML form, so it goes in unescaped.
            buf.append(*storedInline);
        } else {
            buf.append("<is><t xml:space=\"preserve\">");
            writer.writeCellText(v.view());
            buf.append("</t></is>");
        }
    } else if (v) {
        if (v.view().empty()) {
            buf.append("<v/>", 4);
        } else {
            buf.append("<v>", 3);
            writer.writeEscapedText(v.view());
            buf.append("</v>", 4);
        }
    }
    buf.append("</c>", 4);
}

} // namespace Corvalen
