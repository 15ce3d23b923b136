#pragma once

#include "base/Sentences.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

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
    // `message` is a finished sentence; `advice`, when given, the sentences after it that say what
    // to do. They are kept apart so that a list can put the message in brackets and the advice
    // after it. A message that begins with a file's name or label says so with `naming`.
    static CorvalenError unsupported(std::string message, std::string advice = {});
    static CorvalenError tooLarge(std::string message, std::string advice = {});
    static CorvalenError invalidOptions(std::string message, std::string advice = {});
    // `reason` is a lower-case clause; `advice`, when given, stands in for the general advice
    // ("The folder path is too long to save files into" with "Choose a folder closer to the top of
    // the disk.").
    static CorvalenError cannotWrite(std::string reason, std::string advice = {});
    static CorvalenError cancelled();

    // This error, its message known to begin with `label`: a file's display name or its "file:
    // part" label. The kinds that take a name know it already.
    CorvalenError naming(std::string label) const;

    Kind kind() const { return kind_; }
    // The first payload: the file name, the finished message or the reason clause.
    const std::string& text() const { return text_; }
    // The second payload: the reason of cannotOpen or the detail of corrupt.
    const std::optional<std::string>& detail() const { return detail_; }
    // The advice given apart from the message or reason; empty when none was.
    const std::string& advice() const { return advice_; }
    // The file name or label the sentence begins with; empty when it names none.
    const std::string& subject() const { return subject_; }

    // The sentence the user reads; control characters and ill-formed UTF-8 of the payloads are
    // shown as U+FFFD.
    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

    // The sentence in its parts as a reason about `file` (a display name, as the error's own name
    // was given): the advice apart, and whether the sentence names `file` (when its name or label
    // is `file` or begins with "file: "). Shown as `description` is.
    Sentences::Reason reasonAbout(std::string_view file) const;

    // A short lower-case reason clause for a POSIX error number.
    static std::string reasonForErrno(std::int32_t error);

    friend bool operator==(const CorvalenError& a, const CorvalenError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.detail_ == b.detail_ && a.advice_ == b.advice_ &&
               a.subject_ == b.subject_;
    }

private:
    CorvalenError(Kind kind, std::string text, std::optional<std::string> detail, std::string advice = {},
                  std::string subject = {});
    // The sentence in its parts, before it is made visible; `namesFile` is left to the caller.
    Sentences::Reason parts() const;

    Kind kind_;
    std::string text_;
    std::optional<std::string> detail_;
    std::string advice_;
    std::string subject_;
    std::string description_;
};

} // namespace Corvalen
