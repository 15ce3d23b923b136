#pragma once

#include "package/XAttr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Corvalen {

class XMLWriter;
namespace XTree {
struct Store;
}

// A small mutable element tree for parts read and edited whole. Text is kept exactly as parsed
// (still escaped), so an unchanged tree writes back its character data byte for byte.
//
// XElement is a handle with reference semantics: copies refer to the same element, and an
// element appended to two parents is the same element in both. Elements live compactly in a
// shared store (names, attribute texts and child texts in one buffer, addressed by offsets);
// appending an element from another store merges the two stores, keeping every handle valid.
class XElement {
public:
    struct Text {
        std::string raw; // still escaped
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Other {
        std::string raw; // a comment or processing instruction, delimiters included
        friend bool operator==(const Other&, const Other&) = default;
    };
    using Child = std::variant<XElement, Text, Other>;

    explicit XElement(std::string_view name, const std::vector<XAttr>& attrs = {});

    // The root element of a whole document; throws what the parser throws.
    static XElement parse(std::string_view data, const std::string& label);
    XElement deepCopy() const;

    std::string name() const;
    void setName(std::string_view name);
    std::vector<XAttr> attrs() const;
    void setAttrs(const std::vector<XAttr>& attrs);
    std::string localName() const;

    std::vector<Child> childNodes() const;
    // Replaces the child list (insertions, removals and replacements go through here).
    void setChildNodes(const std::vector<Child>& children);
    std::vector<XElement> elements() const;
    // The first element child with this local name (an argument with a prefix never matches).
    std::optional<XElement> child(std::string_view localName) const;
    std::vector<XElement> children(std::string_view localName) const;
    // The value of the first attribute with exactly this qualified name.
    std::optional<std::string> attr(std::string_view qualifiedName) const;
    // The value of the first attribute whose local name (after the last ":") is this one.
    std::optional<std::string> localAttr(std::string_view localName) const;
    // The decoded text content of the subtree.
    std::string text() const;
    // A canonical text of the subtree: attribute order, comments and white space at the ends of
    // text runs do not change it.
    std::string canonicalKey() const;

    void append(const XElement& child);
    // Sets, replaces in place, or (without a value) removes the first attribute with this name.
    void setAttr(std::string_view qualifiedName, std::optional<std::string_view> value);
    void removeChildren(std::string_view localName);
    void stripPrefix(std::string_view prefix);
    // Removes prefixed attributes other than namespace declarations and xml: attributes, in the
    // whole subtree.
    void removePrefixedAttributes();
    // Declares the SpreadsheetML main namespace as the default of a prefixed element bound to it.
    void addDefaultMainNamespace();

    // Writes the subtree at the writer's position (no declaration, no hand-over to its sink).
    void write(XMLWriter& writer) const;
    // The subtree as text, written by a writer of its own.
    std::string xmlData() const;

    // The same element (not equal content: compare canonicalKey for that).
    friend bool operator==(const XElement& a, const XElement& b);

private:
    XElement(std::shared_ptr<XTree::Store> store, std::uint32_t index) : store_(std::move(store)), index_(index) {}
    XTree::Store& store() const;
    friend struct XTree::Store;

    mutable std::shared_ptr<XTree::Store> store_;
    mutable std::uint32_t index_ = 0;
};

} // namespace Corvalen
