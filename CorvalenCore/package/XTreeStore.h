#pragma once

// The compact storage behind XElement handles (internal to the element tree).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen::XTree {

// A text in the store's buffer.
struct Ref {
    std::uint32_t off = 0;
    std::uint32_t len = 0;
};

struct Attr {
    Ref name;
    Ref value;
};

// One child: an element index, or a text or other run (offset, kind and length packed).
struct ChildRec {
    enum Kind : std::uint32_t { element = 0, text = 1, other = 2 };
    static constexpr std::uint32_t lengthMask = (std::uint32_t{1} << 30) - 1;

    std::uint32_t a = 0;
    std::uint32_t b = std::uint32_t{text} << 30;

    Kind kind() const { return static_cast<Kind>(b >> 30); }
    std::uint32_t elementIndex() const { return a; }
    Ref run() const { return {a, b & lengthMask}; }
};

struct Elem {
    Ref name;
    std::uint32_t attrBegin = 0, attrCount = 0;
    std::uint32_t childBegin = 0, childCount = 0, childCap = 0;
};

struct Store {
    std::string text;
    std::vector<Elem> elems;
    std::vector<Attr> attrs;
    std::vector<ChildRec> children;
    // Set once this store has been merged into another: element i lives there at i + shift.
    std::shared_ptr<Store> forward;
    std::uint32_t shift = 0;

    std::string_view str(Ref r) const { return {text.data() + r.off, r.len}; }
    Ref add(std::string_view s);
    ChildRec runRec(ChildRec::Kind kind, std::string_view s);
    static ChildRec elementRec(std::uint32_t index) { return {index, std::uint32_t{ChildRec::element} << 30}; }
    std::uint32_t newElem(Ref name);
    void addChild(std::uint32_t e, ChildRec rec);
    void setChildren(std::uint32_t e, const std::vector<ChildRec>& recs);
    std::uint64_t weight() const { return elems.size() + attrs.size() + children.size() + text.size() / 16; }

    // Moves every element of `from` into `into`; handles of `from` then forward to `into`.
    static void merge(const std::shared_ptr<Store>& into, Store& from);
};

} // namespace Corvalen::XTree
