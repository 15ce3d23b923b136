// Fuzzes the formula tokenizer, the rewriter and the text utilities. The first eight bytes choose
// a context (grid maps, renames, dropped sheets and names, anchors); the rest is the formula.
// Checks: no crash; keeping every reference returns the input byte for byte; a rewrite writes no
// reference beyond the sheet; and text outside references comes back unchanged.

#include "sheet/FormulaRewriter.h"
#include "sheet/FormulaText.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

using namespace Corvalen;
namespace FR = Corvalen::FormulaRewriter;

namespace {

// Prints the name of the broken property to stderr before aborting, so a crash report says which
// check failed.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

// Builds a strictly ascending list: b % 9 entries starting at 1 + a % 6 and stepping by 1 + (a >>
// 4) % 4, with 1,048,570 appended when b's top bit is set. For example, a = 0x25 and b = 3 give
// start 2 and step 3, so the list is 2, 5, 8. The largest regular entry is 6 + 7 * 4 = 34, so the
// appended value always stays last.
std::vector<std::int64_t> ascending(std::uint8_t a, std::uint8_t b) {
    std::vector<std::int64_t> list;
    std::int64_t index = 1 + a % 6;
    for (int k = 0; k < b % 9; ++k) {
        list.push_back(index);
        index += 1 + (a >> 4) % 4;
    }
    if (b & 0x80) list.push_back(1'048'570); // near the bottom of the sheet
    return list;
}

AxisMap axisMap(std::uint8_t kind, std::uint8_t a, std::uint8_t b) {
    // kind % 5 picks one of five map shapes, and a and b parametrize it, so every byte pattern
    // yields some map.
    switch (kind % 5) {
    case 0: return AxisMap::kept(ascending(a, b), (b & 0x40) ? 1'048'570 : 1 + a % 3);
    case 1: {
        std::unordered_map<std::int64_t, std::int64_t> pairs;
        // With a odd the table reverses order: a = 3 and b = 5 give 1→19, 2→18 … 5→15. With a even
        // the targets shift up by a % 7, plus 16,380 when b & 0x40.
        for (std::int64_t k = 1; k <= b % 12; ++k) pairs[k] = (a & 1) ? 20 - k : k + a % 7 + ((b & 0x40) ? 16'380 : 0);
        return AxisMap::table(std::move(pairs));
    }
    case 2: return AxisMap::deleted(ascending(a, b));
    // The signed byte ranges from -128 to 127; multiplied by 9,000 it reaches -1,152,000, which is
    // past 1,048,570.
    case 3: return AxisMap::offset(static_cast<std::int8_t>(a) * ((b & 0x80) ? 9'000 : 1), 1 + b % 20);
    default: return AxisMap::identity();
    }
}

FormulaContext context(const std::uint8_t* c) {
    FormulaContext ctx;
    if (c[0] & 1) ctx.gridMaps[(c[0] & 2) ? "other" : "data"] = {axisMap(c[1], c[2], c[3]), axisMap(c[1] >> 3, c[3], c[2])};
    if (c[0] & 4) ctx.gridMaps["mar"] = {axisMap(c[1] >> 5, c[3], c[2]), AxisMap::identity()};
    // The new name holds a space and an apostrophe.
    if (c[4] & 1) ctx.renames["data"] = "Q1 'Data";
    if (c[4] & 2) ctx.renames["jan"] = "January";
    if (c[4] & 4) ctx.renames["other"] = "Other";
    if (c[4] & 8) ctx.unavailable.insert("feb");
    if (c[4] & 16) ctx.dropExternal = true;
    if (c[4] & 32) ctx.tableRenames["sales"] = "Sales_2";
    if (c[4] & 64) ctx.droppedNames.insert("total");
    if (c[4] & 128) ctx.nameRenames["rate"] = "Rate_2";
    if (c[5] & 1) ctx.droppedTables.insert("old");
    if (c[5] & 2) ctx.sourceSheetOrder = {"jan", "feb", "mar"};
    if (c[5] & 4) ctx.failFunctions = FR::positionDependentFunctions();
    // The name begins with a two-byte UTF-8 character.
    if (c[5] & 8) ctx.unavailable.insert("\xC3\xBC" "bersicht");
    return ctx;
}

// Holds references to the four collections that FR::transform takes, so marked scans repeat the
// same scan; the referenced context must outlive it.
struct Tables {
    const NameSet& droppedNames;
    const NameMap<std::string>& nameRenames;
    const NameSet& droppedTables;
    const NameMap<std::string>& tableRenames;
};

// Markers use bytes 1 to 4, which the entry point replaced with spaces in the formula, so a find
// cannot match formula text. The index is decimal, so token 12 gives \x01 12 \x02.
std::string prefixMarker(std::size_t k) { return "\x01" + std::to_string(k) + "\x02"; }
std::string referenceMarker(std::size_t k) { return "\x03" + std::to_string(k) + "\x04"; }

// The scan with token k answered by choose(k); the scan itself does not depend on the answers.
template <class Choose>
std::string marked(std::string_view formula, const Tables& t, Choose choose) {
    // k counts calls of the action, so choose receives each token's position in scan order.
    std::size_t k = 0;
    return FR::transform(formula, t.droppedNames, t.nameRenames, t.droppedTables, t.tableRenames, {},
                         [&](RefToken&) { return choose(k++); })
        .text;
}

// Checks that `output` is the input with only the prefixes and references of its tokens replaced,
// as the recorded edits say. The written text of every token is recovered from marked scans of
// the input: markers around all tokens give the text between them; leaving one token unmarked
// gives its written text.
void checkOnlyReferencesChanged(std::string_view formula, const Tables& t, const std::string& output,
                                const std::vector<RefEdit>& edits, const std::vector<bool>& isName) {
    const std::size_t m = edits.size();
    if (m > 64) return; // one scan per token: keep large inputs fast
    // Replaces every token's prefix and reference with its numbered markers.
    const auto all = [](std::size_t i) { return RefEdit::replace(prefixMarker(i), referenceMarker(i)); };
    const std::string w = marked(formula, t, all);
    std::vector<std::string> outside;
    std::vector<std::size_t> markerAt; // offset of each token's prefix marker in w
    std::size_t pos = 0;
    // Splits w into the text before each token. A name token gets only a prefix marker, so pos
    // skips only that marker.
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t at = w.find(prefixMarker(k), pos);
        check(at != std::string::npos, "every token is marked");
        outside.emplace_back(w.substr(pos, at - pos));
        markerAt.push_back(at);
        pos = at + prefixMarker(k).size();
        if (!isName[k]) {
            check(w.compare(pos, referenceMarker(k).size(), referenceMarker(k)) == 0, "reference marker follows");
            pos += referenceMarker(k).size();
        }
    }
    // After the last token, the remainder is outside[m], so outside has m + 1 pieces.
    outside.emplace_back(w.substr(pos));

    // The written reference part of each reference token.
    const std::string prefixesOnly = marked(formula, t, [](std::size_t i) {
        return RefEdit::replace(prefixMarker(i), std::nullopt);
    });
    std::string rebuilt, expected;
    std::size_t searchFrom = 0;
    for (std::size_t k = 0; k < m; ++k) {
        // A token's text ends where the next token's prefix marker (or the text's end) begins,
        // minus the outside piece before it.
        const auto endOf = [&](const std::string& text, std::size_t from) {
            const std::size_t next = k + 1 < m ? text.find(prefixMarker(k + 1), from) : text.size();
            check(next != std::string::npos && next - from >= outside[k + 1].size(), "marked scans agree");
            return next - outside[k + 1].size();
        };
        // Searching from the previous token's end keeps each find on token k.
        const std::size_t p = prefixesOnly.find(prefixMarker(k), searchFrom) + prefixMarker(k).size();
        const std::size_t pEnd = endOf(prefixesOnly, p);
        const std::string writtenReference = isName[k] ? "" : prefixesOnly.substr(p, pEnd - p);
        searchFrom = pEnd;

        // Every token is marked except k, which is kept. Tokens before k are marked identically in
        // w, so markerAt[k] points at k's written text here too.
        const std::string one = marked(formula, t, [&](std::size_t i) { return i == k ? RefEdit::keep() : all(i); });
        const std::size_t end = endOf(one, markerAt[k]);
        const std::string written = one.substr(markerAt[k], end - markerAt[k]);
        check(written.size() >= writtenReference.size() &&
                  written.compare(written.size() - writtenReference.size(), std::string::npos, writtenReference) == 0,
              "a token ends with its reference part");
        const std::string writtenPrefix = written.substr(0, written.size() - writtenReference.size());

        // rebuilt reassembles the kept tokens; expected applies each edit's replacement prefix and
        // reference where given, and a name's reference is never replaced.
        rebuilt += outside[k] + written;
        const RefEdit& e = edits[k];
        const bool replace = e.kind == RefEdit::Kind::replace;
        expected += outside[k];
        expected += replace && e.prefix ? *e.prefix : writtenPrefix;
        expected += replace && e.reference && !isName[k] ? *e.reference : writtenReference;
    }
    rebuilt += outside[m];
    expected += outside[m];
    // With renamed names or tables the text between tokens holds the new names.
    check(rebuilt == marked(formula, t, [](std::size_t) { return RefEdit::keep(); }),
          "tokens and the text between them make up the formula");
    check(expected == output, "text outside references comes back unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Zero-filling means an input shorter than eight bytes reads zeros for the missing control
    // bytes.
    std::uint8_t c[8] = {};
    const std::size_t control = size < 8 ? size : 8;
    for (std::size_t k = 0; k < control; ++k) c[k] = data[k];
    // Bytes 1 to 4 are the oracle's markers: the formula holds none of them.
    std::string formula(reinterpret_cast<const char*>(data) + control, size - control);
    for (char& b : formula)
        if (b >= 1 && b <= 4) b = ' ';

    const auto kept = FR::transform(formula, [](RefToken&) { return RefEdit::keep(); });
    check(kept.text == formula, "keeping every reference returns the text");
    // Any flag other than externalReference on a context-free scan aborts.
    check((kept.flags.bits & ~TransformFlags::externalReference) == 0, "a plain scan raises only externalReference");

    const FormulaContext ctx = context(c);
    const std::string sheet = (c[6] & 1) ? "" : (c[6] & 2) ? "DATA" : "Other";
    // The anchor is 0 to 15. For example, c[6] = 0x2D gives sheet "", anchor 11 and
    // mapRelativeRows true. newAnchor is 0 to 15, or 1,048,577 when c[7] & 0x80 is set.
    const std::int64_t anchor = (c[6] >> 2) % 16, newAnchor = (c[7] & 0x80) ? 1'048'577 : c[7] % 16;
    const bool mapRelativeRows = (c[6] & 0x80) == 0;
    const FormulaResult result = FR::rewrite(formula, sheet, ctx, anchor, newAnchor, mapRelativeRows);

    const std::string sheetKey = (c[6] & 1) ? "" : (c[6] & 2) ? "data" : "other";
    const Tables tables{ctx.droppedNames, ctx.nameRenames, ctx.droppedTables, ctx.tableRenames};
    std::vector<RefEdit> edits;
    std::vector<bool> isName;
    const auto direct = FR::transform(formula, ctx.droppedNames, ctx.nameRenames, ctx.droppedTables, ctx.tableRenames,
                                      {}, [&](RefToken& token) {
        isName.push_back(token.isName()); // before the action moves the token's numbers
        const RefEdit edit = FR::rewriteReference(token, sheetKey, ctx, anchor, newAnchor, mapRelativeRows);
        edits.push_back(edit);
        if (edit.kind == RefEdit::Kind::replace && edit.reference && !token.isName()) {
            // The end equal to the size ensures the whole text parsed. The comparison is against
            // the token's numbers after rewriteReference has moved them.
            const auto parsed = FR::parseReference(*edit.reference, 0, {});
            check(parsed && parsed->end == edit.reference->size() && parsed->token.kind == token.kind &&
                      parsed->token.absR1 == token.absR1 && parsed->token.absC2 == token.absC2,
                  "a rewritten reference parses back whole, within the sheet");
        }
        return edit;
    });
    const bool failed = direct.flags.contains(TransformFlags::unconvertible);
    switch (result.kind) {
    case FormulaResult::Kind::changed:
        check(!failed && direct.text == result.text && result.text != formula, "changed is the rewritten text");
        break;
    case FormulaResult::Kind::unchanged:
        // Any outcome is accepted when the context is empty. Otherwise the direct scan must
        // neither fail nor alter the text.
        check(ctx.isEmpty() || (!failed && direct.text == formula), "unchanged means the same text");
        break;
    case FormulaResult::Kind::unconvertible:
        break;
    }
    checkOnlyReferencesChanged(formula, tables, direct.text, edits, isName);

    // The same bytes feed axisMap; read as signed bytes, 0xFE gives -2.
    const std::int64_t rows = static_cast<std::int8_t>(c[2]), cols = static_cast<std::int8_t>(c[3]);
    const auto shifted = FR::shift(formula, rows, cols);
    // A zero shift, or shift returning no text, skips the check.
    if (shifted && (rows != 0 || cols != 0)) {
        const NameSet none;
        const NameMap<std::string> noRenames;
        edits.clear();
        isName.clear();
        FR::transform(formula, [&](RefToken& token) {
            isName.push_back(token.isName());
            edits.push_back(FR::shiftReference(token, rows, cols));
            return edits.back();
        });
        // The shift scan has no renames or drops, so empty collections reproduce its tokens.
        checkOnlyReferencesChanged(formula, {none, noRenames, none, noRenames}, *shifted, edits, isName);
    }

    std::string joined;
    // Dropped names are passed only when c[7] & 1 is set.
    for (const auto& segment : FR::splitSegments(formula, (c[7] & 1) ? &ctx.droppedNames : nullptr))
        joined += segment.text;
    check(joined == formula, "segments join back to the text");
    (void)FR::isBalanced(formula);
    (void)FR::referencesExternalWorkbook(formula);
    return 0;
}
