/*
 * Implements XElement as a handle, a shared store plus an element index, over an XTree::Store in
 * which elements, attributes and child records sit in flat arrays and strings are offset/length
 * refs into one buffer. parse builds a store from push-parser events, and reads walk an element's
 * attribute and child ranges. Edits add new strings and ranges rather than overwrite old bytes.
 * Joining elements from two stores calls Store::merge with the heavier store's pointer, and each
 * handle then re-resolves through store(), which follows forward links and adds each shift to its
 * index.
 */
#include "package/XElement.h"

#include "package/XEvent.h"
#include "package/XMLEscaping.h"
#include "package/XMLNamespaces.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "package/XTreeStore.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unordered_map>

namespace Corvalen {

using XTree::ChildRec;
using XTree::Elem;
using XTree::Ref;
using XTree::Store;

namespace {

bool hasLocalName(std::string_view name, std::string_view local) { return XML::localName(name) == local; }

// Recurses in document order and decodes entities only in text runs; comment and
// processing-instruction runs add nothing.
void appendText(const Store& s, std::uint32_t e, std::string& out) {
    const Elem& el = s.elems[e];
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        if (c.kind() == ChildRec::element) appendText(s, c.elementIndex(), out);
        else if (c.kind() == ChildRec::text) XML::appendDecodedEntities(out, s.str(c.run()));
    }
}

// Text without Unicode white space at both ends.
std::string_view trimmed(std::string_view s) {
    // Walks whole code points from each end with the ICU macros. An ill-formed sequence gives c <
    // 0 and stops trimming there, so such bytes are kept, and a run of only white space comes out
    // empty.
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    int32_t begin = 0, end = static_cast<int32_t>(s.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(p, next, end, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(p, begin, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

void appendKey(const Store& s, std::uint32_t e, std::string& out) {
    const Elem& el = s.elems[e];
    out += '<';
    out += s.str(el.name);
    // The attributes are copied before sorting, so the store's order stays as it is. The stable
    // sort keeps duplicate names in stored order, so <a y="2" x="1"> keys as <a x="1" y="2">.
    std::vector<XTree::Attr> attrs(s.attrs.begin() + el.attrBegin, s.attrs.begin() + el.attrBegin + el.attrCount);
    std::stable_sort(attrs.begin(), attrs.end(), [&](const XTree::Attr& a, const XTree::Attr& b) {
        // Byte order of UTF-8 is the order of the scalars.
        return s.str(a.name) < s.str(b.name);
    });
    for (const XTree::Attr& a : attrs) {
        out += ' ';
        out += s.str(a.name);
        out += "=\"";
        XML::appendEscapedAttribute(out, s.str(a.value));
        out += '"';
    }
    out += '>';
    // Child keys are nested in place: text runs are trimmed but left escaped, and other runs are
    // skipped. Every end tag is "</>" because the key's nesting already pairs it with its start
    // tag.
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        if (c.kind() == ChildRec::element) appendKey(s, c.elementIndex(), out);
        else if (c.kind() == ChildRec::text) out += trimmed(s.str(c.run()));
    }
    out += "</>";
}

// Text runs go out as stored, but a CDATA section's run and the run beside it join in the output
// and may spell "]]>", which XML forbids in text: the ">" that would complete it is written as
// its entity, which reads the same.
void writeTextRun(XMLWriter& w, std::string_view run) {
    if (run.empty()) return;
    // The pending start tag is closed before the buffer's tail is inspected, so the check sees the
    // bytes that really precede the run.
    w.closePendingTag();
    const std::string& b = w.buf;
    std::size_t gt = std::string_view::npos;
    // A buffer ending in "]]" and a run ">x" give gt 0 and "&gt;x"; a buffer ending in "]" and a
    // run "]>a" give gt 1 and "]&gt;a". Only the run's first two bytes are checked.
    if (run[0] == '>' && b.ends_with("]]")) gt = 0;
    else if (run.starts_with("]>") && b.ends_with(']')) gt = 1;
    if (gt == std::string_view::npos) {
        w.buf += run;
        return;
    }
    w.buf += run.substr(0, gt);
    w.buf += "&gt;";
    w.buf += run.substr(gt + 1);
}

void writeElement(const Store& s, std::uint32_t e, XMLWriter& w) {
    const Elem& el = s.elems[e];
    // XMLWriter.start, without building attribute records.
    w.closePendingTag();
    w.buf += '<';
    w.buf += s.str(el.name);
    // Stored attribute values are decoded, so they are escaped again on the way out.
    for (std::uint32_t k = 0; k < el.attrCount; ++k) {
        const XTree::Attr& a = s.attrs[el.attrBegin + k];
        w.buf += ' ';
        w.buf += s.str(a.name);
        w.buf += "=\"";
        XML::appendEscapedAttribute(w.buf, s.str(a.value));
        w.buf += '"';
    }
    // The start tag is left open, and the first child's closePendingTag or w.end finishes it.
    w.pendingOpen = true;
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        switch (c.kind()) {
        case ChildRec::element: writeElement(s, c.elementIndex(), w); break;
        case ChildRec::text: writeTextRun(w, s.str(c.run())); break;
        // Comment and processing-instruction runs go out raw, since they hold their own
        // delimiters.
        default: w.raw(s.str(c.run())); break;
        }
    }
    w.end(s.str(el.name));
}

std::uint32_t copyInto(Store& dst, const Store& src, std::uint32_t e) {
    const Elem el = src.elems[e];
    const std::uint32_t index = dst.newElem(dst.add(src.str(el.name)));
    // Attributes are pushed before any child is copied, so this element's range stays contiguous.
    // Child records are collected first and set in one call, because the recursive copies push
    // their own attributes and records meanwhile.
    for (std::uint32_t k = 0; k < el.attrCount; ++k) {
        const XTree::Attr& a = src.attrs[el.attrBegin + k];
        dst.attrs.push_back({dst.add(src.str(a.name)), dst.add(src.str(a.value))});
    }
    dst.elems[index].attrCount = el.attrCount;
    std::vector<ChildRec> recs;
    recs.reserve(el.childCount);
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = src.children[el.childBegin + k];
        if (c.kind() == ChildRec::element) recs.push_back(Store::elementRec(copyInto(dst, src, c.elementIndex())));
        else recs.push_back(dst.runRec(c.kind(), src.str(c.run())));
    }
    dst.setChildren(index, recs);
    return index;
}

void stripPrefixOf(Store& s, std::uint32_t e, std::string_view prefix) {
    Elem& el = s.elems[e];
    const std::string_view name = s.str(el.name);
    // Narrows the name ref in place, with no new string. With prefix "x", "x:row" moves its offset
    // by 2 and becomes "row", while "xy:row" and a bare "x" are untouched.
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix && name[prefix.size()] == ':') {
        const auto cut = static_cast<std::uint32_t>(prefix.size() + 1);
        el.name = {el.name.off + cut, el.name.len - cut};
    }
    const Elem copy = el;
    for (std::uint32_t k = 0; k < copy.childCount; ++k) {
        const ChildRec c = s.children[copy.childBegin + k];
        if (c.kind() == ChildRec::element) stripPrefixOf(s, c.elementIndex(), prefix);
    }
}

void removePrefixedAttributesOf(Store& s, std::uint32_t e) {
    Elem& el = s.elems[e];
    std::uint32_t kept = 0;
    for (std::uint32_t k = 0; k < el.attrCount; ++k) {
        const XTree::Attr a = s.attrs[el.attrBegin + k];
        const std::string_view name = s.str(a.name);
        // Prefixed names are dropped unless they start with "xmlns" or "xml:", so r:id goes while
        // xmlns:r and xml:space stay. Kept attributes are compacted to the front of the range in
        // their order.
        const bool drop = name.find(':') != std::string_view::npos && !name.starts_with("xmlns") && !name.starts_with("xml:");
        if (!drop) s.attrs[el.attrBegin + kept++] = a;
    }
    el.attrCount = kept;
    const Elem copy = el;
    for (std::uint32_t k = 0; k < copy.childCount; ++k) {
        const ChildRec c = s.children[copy.childBegin + k];
        if (c.kind() == ChildRec::element) removePrefixedAttributesOf(s, c.elementIndex());
    }
}

} // namespace

// A fresh store holding only this element; the attributes are pushed right after newElem so they
// form its range.
XElement::XElement(std::string_view name, const std::vector<XAttr>& attrs) : store_(std::make_shared<Store>()) {
    Store& s = *store_;
    index_ = s.newElem(s.add(name));
    for (const XAttr& a : attrs) s.attrs.push_back({s.add(a.name), s.add(a.value)});
    s.elems[index_].attrCount = static_cast<std::uint32_t>(attrs.size());
}

Store& XElement::store() const {
    // Each hop adds that store's shift to the index and moves to the store it forwards to. Both
    // members are mutable and are updated, so later calls skip the hops. Methods call this before
    // using index_ or store_.
    while (store_->forward) {
        index_ += store_->shift;
        store_ = store_->forward;
    }
    return *store_;
}

bool operator==(const XElement& a, const XElement& b) {
    // Both handles are resolved before the indexes are compared, so handles that reach one element
    // through different merged stores compare equal.
    return &a.store() == &b.store() && a.index_ == b.index_;
}

XElement XElement::parse(std::string_view data, const std::string& label) {
    auto store = std::make_shared<Store>();
    Store& s = *store;
    std::vector<std::uint32_t> open;
    std::vector<std::vector<ChildRec>> pending; // the children of each open element, by depth
    std::unordered_map<std::string, Ref> names;  // each distinct name is stored once
    std::int64_t root = -1;
    // Only names are interned, so elements and attributes with the same name share one ref; values
    // are added each time.
    const auto intern = [&](std::string_view name) {
        auto it = names.find(std::string(name));
        if (it != names.end()) return it->second;
        const Ref ref = s.add(name);
        names.emplace(std::string(name), ref);
        return ref;
    };
    auto handler = [&](const XEvent& event) {
        switch (event.kind) {
        case XEvent::Kind::start: {
            const std::uint32_t index = s.newElem(intern(event.name));
            for (const XAttr& a : event.attrs) s.attrs.push_back({intern(a.name), s.add(a.value)});
            s.elems[index].attrCount = static_cast<std::uint32_t>(event.attrs.size());
            if (open.empty()) root = index; // a second top-level element replaces the first
            else pending[open.size() - 1].push_back(Store::elementRec(index));
            open.push_back(index);
            // One child list per depth is reused across siblings and cleared on reuse, so records
            // of an earlier sibling's subtree do not leak in.
            if (pending.size() < open.size()) pending.emplace_back();
            pending[open.size() - 1].clear();
            break;
        }
        case XEvent::Kind::end:
            // An end event with nothing open is ignored.
            if (!open.empty()) {
                // Children are set only when the whole list is known, at the end tag.
                s.setChildren(open.back(), pending[open.size() - 1]);
                open.pop_back();
            }
            break;
        case XEvent::Kind::text:
        case XEvent::Kind::other:
            // Text and comments outside the root element are dropped.
            if (!open.empty())
                pending[open.size() - 1].push_back(
                    s.runRec(event.kind == XEvent::Kind::text ? ChildRec::text : ChildRec::other, event.text));
            break;
        // Cell events carry nothing this tree keeps.
        case XEvent::Kind::cell:
            break;
        }
    };
    XML::parse(data, label, handler);
    return XElement(std::move(store), static_cast<std::uint32_t>(root));
}

XElement XElement::deepCopy() const {
    const Store& src = store();
    auto dst = std::make_shared<Store>();
    // The copy lives in a new store holding only this subtree, so later edits to either side do
    // not reach the other.
    const std::uint32_t index = copyInto(*dst, src, index_);
    return XElement(std::move(dst), index);
}

std::string XElement::name() const {
    const Store& s = store();
    return std::string(s.str(s.elems[index_].name));
}

void XElement::setName(std::string_view name) {
    Store& s = store();
    // The new name is added rather than written over the old bytes, which parse may have shared
    // with other elements through interning.
    const Ref ref = s.add(name);
    s.elems[index_].name = ref;
}

std::string XElement::localName() const { return std::string(XML::localName(name())); }

std::vector<XAttr> XElement::attrs() const {
    const Store& s = store();
    const Elem& el = s.elems[index_];
    std::vector<XAttr> out;
    out.reserve(el.attrCount);
    for (std::uint32_t k = 0; k < el.attrCount; ++k) {
        const XTree::Attr& a = s.attrs[el.attrBegin + k];
        out.push_back({std::string(s.str(a.name)), std::string(s.str(a.value))});
    }
    return out;
}

void XElement::setAttrs(const std::vector<XAttr>& attrs) {
    Store& s = store();
    // A fresh range is appended and the element repointed; the old range is left in place, unused.
    const auto begin = static_cast<std::uint32_t>(s.attrs.size());
    for (const XAttr& a : attrs) {
        const Ref name = s.add(a.name);
        s.attrs.push_back({name, s.add(a.value)});
    }
    s.elems[index_].attrBegin = begin;
    s.elems[index_].attrCount = static_cast<std::uint32_t>(attrs.size());
}

std::optional<std::string> XElement::attr(std::string_view qualifiedName) const {
    const Store& s = store();
    const Elem& el = s.elems[index_];
    for (std::uint32_t k = 0; k < el.attrCount; ++k) {
        const XTree::Attr& a = s.attrs[el.attrBegin + k];
        if (s.str(a.name) == qualifiedName) return std::string(s.str(a.value));
    }
    return std::nullopt;
}

std::optional<std::string> XElement::localAttr(std::string_view localName) const {
    const Store& s = store();
    const Elem& el = s.elems[index_];
    for (std::uint32_t k = 0; k < el.attrCount; ++k) {
        const XTree::Attr& a = s.attrs[el.attrBegin + k];
        if (XML::localName(s.str(a.name)) == localName) return std::string(s.str(a.value));
    }
    return std::nullopt;
}

void XElement::setAttr(std::string_view qualifiedName, std::optional<std::string_view> value) {
    Store& s = store();
    Elem& el = s.elems[index_];
    for (std::uint32_t k = 0; k < el.attrCount; ++k) {
        XTree::Attr& a = s.attrs[el.attrBegin + k];
        if (s.str(a.name) != qualifiedName) continue;
        if (value) {
            const Ref ref = s.add(*value);
            s.attrs[el.attrBegin + k].value = ref;
        } else {
            // Removal shifts the later attributes one slot left within the range, keeping their
            // order.
            std::copy(s.attrs.begin() + el.attrBegin + k + 1, s.attrs.begin() + el.attrBegin + el.attrCount,
                      s.attrs.begin() + el.attrBegin + k);
            --el.attrCount;
        }
        return;
    }
    if (!value) return;
    const Ref name = s.add(qualifiedName);
    const Ref text = s.add(*value);
    Elem& e = s.elems[index_];
    // A range can grow in place only when it ends the array. Otherwise it is copied to the end
    // first: attrBegin 3 and count 2 with size 9 copy to slots 9 and 10, and the new attribute
    // goes to 11.
    if (e.attrBegin + e.attrCount != s.attrs.size()) {
        // Move the list to the end, where it can grow.
        const auto begin = static_cast<std::uint32_t>(s.attrs.size());
        for (std::uint32_t k = 0; k < e.attrCount; ++k) s.attrs.push_back(s.attrs[e.attrBegin + k]);
        e.attrBegin = begin;
    }
    s.attrs.push_back({name, text});
    ++e.attrCount;
}

std::vector<XElement::Child> XElement::childNodes() const {
    const Store& s = store();
    const Elem& el = s.elems[index_];
    std::vector<Child> out;
    out.reserve(el.childCount);
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        switch (c.kind()) {
        // Element children share this handle's store; text and other runs are copied out still
        // escaped.
        case ChildRec::element: out.emplace_back(XElement(store_, c.elementIndex())); break;
        case ChildRec::text: out.emplace_back(Text{std::string(s.str(c.run()))}); break;
        default: out.emplace_back(Other{std::string(s.str(c.run()))}); break;
        }
    }
    return out;
}

void XElement::setChildNodes(const std::vector<Child>& children) {
    // The first pass joins each element child's store with this one, passing the heavier side's
    // pointer to merge. store() is called afresh on every iteration because a merge may forward
    // either side.
    for (const Child& child : children) {
        if (const XElement* e = std::get_if<XElement>(&child)) {
            Store& mine = store();
            Store& theirs = e->store();
            // A child already in this store, or joined by an earlier iteration, needs no merge.
            if (&mine == &theirs) continue;
            if (mine.weight() >= theirs.weight()) Store::merge(store_, theirs);
            else Store::merge(e->store_, mine);
        }
    }
    Store& s = store();
    std::vector<ChildRec> recs;
    recs.reserve(children.size());
    for (const Child& child : children) {
        if (const XElement* e = std::get_if<XElement>(&child)) {
            // Brings the child's index_ up to date with the joined store before its record is
            // built.
            e->store();
            recs.push_back(Store::elementRec(e->index_));
        } else if (const Text* t = std::get_if<Text>(&child)) {
            recs.push_back(s.runRec(ChildRec::text, t->raw));
        } else {
            recs.push_back(s.runRec(ChildRec::other, std::get<Other>(child).raw));
        }
    }
    s.setChildren(index_, recs);
}

void XElement::append(const XElement& child) {
    Store& mine = store();
    Store& theirs = child.store();
    if (&mine != &theirs) {
        // The heavier store keeps its place, and the lighter one is merged into it.
        if (mine.weight() >= theirs.weight()) Store::merge(store_, theirs);
        else Store::merge(child.store_, mine);
    }
    Store& s = store();
    // Without this call a forwarded child would hand over its index in the old store.
    child.store();
    s.addChild(index_, Store::elementRec(child.index_));
}

std::vector<XElement> XElement::elements() const {
    const Store& s = store();
    const Elem& el = s.elems[index_];
    std::vector<XElement> out;
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        if (c.kind() == ChildRec::element) out.push_back(XElement(store_, c.elementIndex()));
    }
    return out;
}

std::optional<XElement> XElement::child(std::string_view localName) const {
    const Store& s = store();
    const Elem& el = s.elems[index_];
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        // Compares local names, so "row" matches both <row> and <x:row>; the first in document
        // order wins.
        if (c.kind() == ChildRec::element && hasLocalName(s.str(s.elems[c.elementIndex()].name), localName))
            return XElement(store_, c.elementIndex());
    }
    return std::nullopt;
}

std::vector<XElement> XElement::children(std::string_view localName) const {
    const Store& s = store();
    const Elem& el = s.elems[index_];
    std::vector<XElement> out;
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        if (c.kind() == ChildRec::element && hasLocalName(s.str(s.elems[c.elementIndex()].name), localName))
            out.push_back(XElement(store_, c.elementIndex()));
    }
    return out;
}

void XElement::removeChildren(std::string_view localName) {
    Store& s = store();
    Elem& el = s.elems[index_];
    std::uint32_t kept = 0;
    for (std::uint32_t k = 0; k < el.childCount; ++k) {
        const ChildRec c = s.children[el.childBegin + k];
        // Matching element records are compacted out in place; text runs and order are kept. The
        // removed elements stay in the store, so handles to them still work.
        if (c.kind() == ChildRec::element && hasLocalName(s.str(s.elems[c.elementIndex()].name), localName)) continue;
        s.children[el.childBegin + kept++] = c;
    }
    el.childCount = kept;
}

std::string XElement::text() const {
    std::string out;
    appendText(store(), index_, out);
    return out;
}

std::string XElement::canonicalKey() const {
    std::string out;
    appendKey(store(), index_, out);
    return out;
}

void XElement::stripPrefix(std::string_view prefix) { stripPrefixOf(store(), index_, prefix); }

void XElement::removePrefixedAttributes() { removePrefixedAttributesOf(store(), index_); }

void XElement::addDefaultMainNamespace() {
    const std::string qualified = name();
    const std::size_t colon = qualified.find(':');
    // Acts only on a prefixed element without a default namespace. For x:worksheet with xmlns:x
    // bound to the main namespace, it adds xmlns with that same value; otherwise nothing changes.
    if (colon == std::string::npos || attr("xmlns")) return;
    const std::optional<std::string> bound = attr("xmlns:" + qualified.substr(0, colon));
    if (bound && *bound == XML::mainNamespace) setAttr("xmlns", XML::mainNamespace);
}

void XElement::write(XMLWriter& writer) const { writeElement(store(), index_, writer); }

std::string XElement::xmlData() const {
    XMLWriter writer;
    write(writer);
    // The finished text passes through UnicodeText::repairUTF8 before return; write() output does
    // not.
    return UnicodeText::repairUTF8(writer.buf);
}

} // namespace Corvalen
