#pragma once

#include "sheet/NameTables.h"
#include "workbook/A1.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Corvalen {

// One reference found in a formula, as handed to a per-reference action.
struct RefToken {
    enum class Kind : std::uint8_t { cell, range, rowRange, colRange };

    Kind kind = Kind::cell;
    std::int64_t r1 = 0; // -1 marks a name token: a sheet-qualified item that is no reference
    std::int64_t c1 = 0;
    std::int64_t r2 = 0;
    std::int64_t c2 = 0;
    bool absR1 = false;
    bool absC1 = false;
    bool absR2 = false;
    bool absC2 = false;
    // The sheet prefix: none, one name, or the two ends of a 3-D span; as written, without quotes,
    // a doubled quote turned back into one.
    std::vector<std::string> sheets;

    bool isName() const { return r1 == -1; }
    bool operator==(const RefToken&) const = default;
};

// The answer of a per-reference action.
struct RefEdit {
    enum class Kind : std::uint8_t { keep, fail, replace };

    Kind kind = Kind::keep;
    // For replace: written in place of the sheet prefix, and of the reference part, when present.
    std::optional<std::string> prefix;
    std::optional<std::string> reference;

    static RefEdit keep() { return {}; }
    static RefEdit fail() { return {Kind::fail, std::nullopt, std::nullopt}; }
    static RefEdit replace(std::optional<std::string> prefix, std::optional<std::string> reference) {
        return {Kind::replace, std::move(prefix), std::move(reference)};
    }
    bool operator==(const RefEdit&) const = default;
};

// What a formula scan found.
struct TransformFlags {
    static constexpr std::uint32_t unconvertible = 1u << 0;     // some part cannot survive the change
    static constexpr std::uint32_t externalReference = 1u << 8; // a reference into another workbook
    static constexpr std::uint32_t rewritten = 1u << 16;        // something was replaced

    std::uint32_t bits = 0;

    bool contains(std::uint32_t flag) const { return (bits & flag) != 0; }
    void insert(std::uint32_t flag) { bits |= flag; }
    bool operator==(const TransformFlags&) const = default;
};

struct TransformResult {
    std::string text;
    TransformFlags flags;
};

namespace FormulaRewriter {

// A non-owning reference to a per-reference action: a callable taking RefToken& and returning
// RefEdit. The callable must outlive the call it is passed to.
class RefAction {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, RefAction>>>
    RefAction(F&& action) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(&action))),
          call_([](void* object, RefToken& token) -> RefEdit {
              return (*static_cast<std::remove_reference_t<F>*>(object))(token);
          }) {}

    RefEdit operator()(RefToken& token) const { return call_(object_, token); }

private:
    void* object_;
    RefEdit (*call_)(void*, RefToken&);
};

// A column or row part: its number and whether "$" was written.
using ReferencePart = A1::ReferencePart;

struct ParsedReference {
    RefToken token;
    std::size_t end = 0; // the position after the reference
};

// Scans a formula (UTF-8 bytes, no leading '=') once: string literals, sheet prefixes, references
// into other workbooks, structured references, A1 references, names and function names. Every
// reference and every sheet-qualified name goes to `action` in text order; the name tables are
// applied; everything else is copied byte for byte. Empty tables are never looked up.
// Keys: droppedNames, nameRenames, droppedTables and tableRenames by UnicodeText::caseInsensitiveKey,
// failFunctions by ASCII upper case without "_XLFN.".
TransformResult transform(std::string_view text, const NameSet& droppedNames, const NameMap<std::string>& nameRenames,
                          const NameSet& droppedTables, const NameMap<std::string>& tableRenames,
                          const NameSet& failFunctions, RefAction action);

// The reference at `start`, holding `sheets`, and the position after it; or nothing.
std::optional<ParsedReference> parseReference(std::string_view bytes, std::size_t start,
                                              std::vector<std::string> sheets);

// The column part of A1 (an optional '$' and one to three letters up to XFD). Advances `pos`
// only on success.
std::optional<ReferencePart> parseColumnPart(std::string_view bytes, std::size_t& pos, std::size_t end);

// The row part of A1 (an optional '$' and digits giving 1...1,048,576), in at most seven digits.
// Advances `pos` only on success.
std::optional<ReferencePart> parseRowPart(std::string_view bytes, std::size_t& pos, std::size_t end);

// Whether a parsed reference may end at `pos`.
bool isReferenceEnd(std::string_view bytes, std::size_t pos);

// Appends the reference part of `token` as written by the actions: "$" flags kept, column letters
// in upper case.
void appendReferenceText(const RefToken& token, std::string& out);
std::string referenceText(const RefToken& token);

// The tokenizer with every name table empty.
TransformResult transform(std::string_view text, RefAction action);

} // namespace FormulaRewriter

} // namespace Corvalen
