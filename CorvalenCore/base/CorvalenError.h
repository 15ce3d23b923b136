#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace Corvalen {

// The engine's one error type. Its description is the sentence the user reads.
class CorvalenError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        cannotOpen,
        notAWorkbook,
        legacyXls,
        encrypted,
        corrupt,
        unsupported,
        tooLarge,
        invalidOptions,
        cannotWrite,
        cancelled,
    };

    // `name` is the file's display name (last path component) or a "file: part" label. A `why`
    // that is empty or only white space counts as none.
    static CorvalenError cannotOpen(std::string name, std::optional<std::string> why = std::nullopt);
    static CorvalenError notAWorkbook(std::string name);
    static CorvalenError legacyXls(std::string name);
    static CorvalenError encrypted(std::string name);
    // `detail` is a short lower-case clause without a closing period.
    static CorvalenError corrupt(std::string name, std::string detail);
    static CorvalenError unsupported(std::string message);
    static CorvalenError tooLarge(std::string message);
    static CorvalenError invalidOptions(std::string message);
    // `reason` is a lower-case clause; a finished sentence with advice of its own is taken too
    // ("The folder path is too long to save files into. Choose a folder closer to the top of the
    // disk."): its advice then stands in for the general one.
    static CorvalenError cannotWrite(std::string reason);
    static CorvalenError cancelled();

    Kind kind() const { return kind_; }
    // The first payload: the file name, the finished message or the reason clause.
    const std::string& text() const { return text_; }
    // The second payload: the reason of cannotOpen or the detail of corrupt.
    const std::optional<std::string>& detail() const { return detail_; }

    // The sentence the user reads; control characters and ill-formed UTF-8 of the payloads are
    // shown as U+FFFD.
    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

    // A short lower-case reason clause for a POSIX error number.
    static std::string reasonForErrno(std::int32_t error);

    friend bool operator==(const CorvalenError& a, const CorvalenError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.detail_ == b.detail_;
    }

private:
    CorvalenError(Kind kind, std::string text, std::optional<std::string> detail);
    std::string sentence() const;

    Kind kind_;
    std::string text_;
    std::optional<std::string> detail_;
    std::string description_;
};

} // namespace Corvalen
