#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Corvalen {

// The outcome of one formula rewrite.
struct FormulaResult {
    enum class Kind : std::uint8_t { changed, unchanged, unconvertible };

    Kind kind = Kind::unchanged;
    std::string text; // the new text, for changed only

    static FormulaResult changed(std::string text) { return {Kind::changed, std::move(text)}; }
    static FormulaResult unchanged() { return {Kind::unchanged, {}}; }
    static FormulaResult unconvertible() { return {Kind::unconvertible, {}}; }

    friend bool operator==(const FormulaResult& a, const FormulaResult& b) {
        return a.kind == b.kind && (a.kind != Kind::changed || a.text == b.text);
    }
};

} // namespace Corvalen
