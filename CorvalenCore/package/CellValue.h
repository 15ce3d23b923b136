#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace Corvalen {

// The typed reading of a cell: a number, a string, a Boolean, an error text or nothing.
class CellValue {
public:
    enum class Kind : unsigned char { number, string, boolean, error, empty };

    CellValue() = default; // empty

    static CellValue number(double x) { CellValue v; v.kind_ = Kind::number; v.number_ = x; return v; }
    static CellValue string(std::string text) { return withText(Kind::string, std::move(text)); }
    static CellValue boolean(bool b) { CellValue v; v.kind_ = Kind::boolean; v.boolean_ = b; return v; }
    static CellValue error(std::string text) { return withText(Kind::error, std::move(text)); }
    static CellValue empty() { return CellValue(); }

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::empty; }
    // The payloads; each is meaningful for its own case only.
    double numberValue() const { return number_; }
    bool boolValue() const { return boolean_; }
    const std::string& textValue() const { return text_; }

    // The value as text: numbers by Cell::numberText, TRUE or FALSE, the string or
    // error text unchanged, empty for nothing.
    std::string text() const;

    // Same case and equal payload; numbers by floating-point equality (NaN != NaN, 0 == -0).
    friend bool operator==(const CellValue& a, const CellValue& b);

private:
    static CellValue withText(Kind kind, std::string text) {
        CellValue v;
        v.kind_ = kind;
        v.text_ = std::move(text);
        return v;
    }

    Kind kind_ = Kind::empty;
    bool boolean_ = false;
    double number_ = 0;
    std::string text_;
};

} // namespace Corvalen
