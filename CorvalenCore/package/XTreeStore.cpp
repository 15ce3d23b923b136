/*
 * Holds an element tree in one text buffer and three flat vectors (elements, attributes, child
 * records) addressed by 32-bit offsets and indices, so every growth is checked against 0xFFFFFFFF
 * and throws tooLarge beyond it. Each element owns a contiguous slice of the child vector with
 * spare capacity; a slice that cannot grow where it is gets copied to the end, and the old slots
 * stay unused. merge appends a whole store onto another, shifting every offset, then empties the
 * source and leaves it a forward pointer and element shift.
 */
#include "package/XTreeStore.h"

#include "base/CorvalenError.h"

#include <algorithm>

namespace Corvalen::XTree {

namespace {

constexpr std::uint64_t maxOffset = 0xFFFFFFFFu;

[[noreturn]] void tooLarge() { throw CorvalenError::tooLarge("An XML part is too large to process."); }

void checkFits(std::uint64_t size) {
    if (size > maxOffset) tooLarge();
}

} // namespace

// Empty text gives Ref{0,0} and appends nothing, which merge relies on to tell empty refs apart.
Ref Store::add(std::string_view s) {
    if (s.empty()) return {};
    checkFits(text.size() + s.size());
    const Ref ref{static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(s.size())};
    // A view into text itself would dangle if append reallocates, so it is copied first.
    if (s.data() >= text.data() && s.data() < text.data() + text.size()) {
        const std::string copy(s); // the source lives in the buffer that may move
        text.append(copy);
    } else {
        text.append(s);
    }
    return ref;
}

ChildRec Store::runRec(ChildRec::Kind kind, std::string_view s) {
    // The top two bits of b hold the kind, so a run length must fit in 30 bits. A 5-byte text at
    // offset 100 becomes a=100, b=(1<<30)|5.
    if (s.size() > ChildRec::lengthMask) tooLarge();
    const Ref ref = add(s);
    return {ref.off, (std::uint32_t{kind} << 30) | ref.len};
}

// The new element starts with no attributes or children; its begins point at the current ends of
// those vectors.
std::uint32_t Store::newElem(Ref name) {
    checkFits(elems.size() + 1);
    Elem e;
    e.name = name;
    e.attrBegin = static_cast<std::uint32_t>(attrs.size());
    e.childBegin = static_cast<std::uint32_t>(children.size());
    elems.push_back(e);
    return static_cast<std::uint32_t>(elems.size() - 1);
}

void Store::addChild(std::uint32_t index, ChildRec rec) {
    Elem& e = elems[index];
    if (e.childCount == e.childCap) {
        // Capacity goes 0, 4, 8, 16 and so on. The reference e stays valid because only children
        // is resized here, not elems.
        const std::uint32_t cap = e.childCap < 4 ? 4 : e.childCap * 2;
        checkFits(children.size() + cap);
        // With childBegin 10, capacity 4 and a list of 20 records, the slice is not at the end:
        // eight slots are appended at 20, four records copied, and 10..13 are left unused.
        if (e.childBegin + e.childCap == children.size()) {
            children.resize(children.size() + (cap - e.childCap)); // the range ends the list: grow in place
        } else {
            const std::size_t begin = children.size();
            children.resize(begin + cap);
            std::copy_n(children.begin() + e.childBegin, e.childCount, children.begin() + begin);
            e.childBegin = static_cast<std::uint32_t>(begin);
        }
        e.childCap = cap;
    }
    children[e.childBegin + e.childCount++] = rec;
}

void Store::setChildren(std::uint32_t index, const std::vector<ChildRec>& recs) {
    Elem& e = elems[index];
    // A list that fits overwrites the slice in place; a longer one is appended with capacity
    // exactly recs.size().
    if (recs.size() > e.childCap) {
        checkFits(children.size() + recs.size());
        e.childBegin = static_cast<std::uint32_t>(children.size());
        e.childCap = static_cast<std::uint32_t>(recs.size());
        children.insert(children.end(), recs.begin(), recs.end());
    } else {
        std::copy(recs.begin(), recs.end(), children.begin() + e.childBegin);
    }
    e.childCount = static_cast<std::uint32_t>(recs.size());
}

void Store::merge(const std::shared_ptr<Store>& intoPtr, Store& from) {
    Store& into = *intoPtr;
    // All four sums are checked before anything changes, so a tooLarge throw leaves both stores
    // untouched.
    checkFits(std::uint64_t{into.text.size()} + from.text.size());
    checkFits(std::uint64_t{into.elems.size()} + from.elems.size());
    checkFits(std::uint64_t{into.attrs.size()} + from.attrs.size());
    checkFits(std::uint64_t{into.children.size()} + from.children.size());
    const auto textShift = static_cast<std::uint32_t>(into.text.size());
    const auto elemShift = static_cast<std::uint32_t>(into.elems.size());
    const auto attrShift = static_cast<std::uint32_t>(into.attrs.size());
    const auto childShift = static_cast<std::uint32_t>(into.children.size());
    const auto moved = [&](Ref r) { return r.len ? Ref{r.off + textShift, r.len} : Ref{}; };

    into.text.append(from.text);
    into.elems.reserve(into.elems.size() + from.elems.size());
    for (Elem e : from.elems) {
        e.name = moved(e.name);
        e.attrBegin += attrShift;
        e.childBegin += childShift;
        into.elems.push_back(e);
    }
    into.attrs.reserve(into.attrs.size() + from.attrs.size());
    for (const Attr& a : from.attrs) into.attrs.push_back({moved(a.name), moved(a.value)});
    into.children.reserve(into.children.size() + from.children.size());
    for (ChildRec c : from.children) {
        // Element records shift by the element count of into and runs by its text size;
        // zero-length runs keep offset 0, matching moved().
        if (c.kind() == ChildRec::element) c.a += elemShift;
        else if ((c.b & ChildRec::lengthMask) != 0) c.a += textShift;
        into.children.push_back(c);
    }

    // Swapping with empty containers frees the memory of from, which clear() would keep. With 50
    // elements already in into, element 3 of from is found at 53.
    from.forward = intoPtr;
    from.shift = elemShift;
    std::string().swap(from.text);
    std::vector<Elem>().swap(from.elems);
    std::vector<Attr>().swap(from.attrs);
    std::vector<ChildRec>().swap(from.children);
}

} // namespace Corvalen::XTree
