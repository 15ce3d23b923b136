#include "base/CorvalenError.h"

#include "base/VisibleText.h"

#include <cerrno>
#include <cstring>

namespace Corvalen {

namespace {

// Whether a sentence that begins with `label` names `file`: the label is the file's name or its
// "file: part" label.
bool labelIsOf(std::string_view label, std::string_view file) {
    if (file.empty() || !label.starts_with(file)) return false;
    const std::string_view after = label.substr(file.size());
    return after.empty() || after.starts_with(": ");
}

} // namespace

CorvalenError::CorvalenError(Kind kind, std::string text, std::optional<std::string> detail, std::string advice,
                             std::string subject)
    : kind_(kind), text_(std::move(text)), detail_(std::move(detail)), advice_(std::move(advice)),
      subject_(std::move(subject)) {
    description_ = description();
}

CorvalenError CorvalenError::cannotOpen(std::string name, std::optional<std::string> why) {
    // A reason with nothing to read in it is no reason: the sentence then gives the advice instead
    // of ending in ": .".
    if (why && why->find_first_not_of(" \t\n\r") == std::string::npos) why.reset();
    return {Kind::cannotOpen, name, std::move(why), {}, name};
}
CorvalenError CorvalenError::notAWorkbook(std::string name) { return {Kind::notAWorkbook, name, {}, {}, name}; }
CorvalenError CorvalenError::legacyXls(std::string name) { return {Kind::legacyXls, name, {}, {}, name}; }
CorvalenError CorvalenError::encrypted(std::string name) { return {Kind::encrypted, name, {}, {}, name}; }
CorvalenError CorvalenError::corrupt(std::string name, std::string detail) {
    return {Kind::corrupt, name, std::move(detail), {}, name};
}
CorvalenError CorvalenError::unsupported(std::string message, std::string advice) {
    return {Kind::unsupported, std::move(message), {}, std::move(advice)};
}
CorvalenError CorvalenError::tooLarge(std::string message, std::string advice) {
    return {Kind::tooLarge, std::move(message), {}, std::move(advice)};
}
CorvalenError CorvalenError::invalidOptions(std::string message, std::string advice) {
    return {Kind::invalidOptions, std::move(message), {}, std::move(advice)};
}
CorvalenError CorvalenError::cannotWrite(std::string reason, std::string advice) {
    return {Kind::cannotWrite, std::move(reason), {}, std::move(advice)};
}
CorvalenError CorvalenError::cancelled() { return {Kind::cancelled, {}, {}}; }

CorvalenError CorvalenError::naming(std::string label) const {
    CorvalenError named = *this;
    named.subject_ = std::move(label);
    return named;
}

// Payloads carry outside text (file and part names, parser details); the sentence shows it without
// control characters. The fixed wording has none, so making the whole sentence visible is the same.
std::string CorvalenError::description() const { return visibleText(Sentences::whole(parts())); }

Sentences::Reason CorvalenError::reasonAbout(std::string_view file) const {
    Sentences::Reason reason = parts();
    reason.text = visibleText(reason.text);
    reason.advice = visibleText(reason.advice);
    reason.namesFile = labelIsOf(subject_, file);
    return reason;
}

Sentences::Reason CorvalenError::parts() const {
    constexpr std::string_view saveACopy = "Open it in Excel and save a copy, then add it again.";
    switch (kind_) {
    case Kind::cannotOpen:
        if (detail_) return {Sentences::wrapped("Corvalen could not read " + text_ + ": ", {*detail_})};
        // Linux has no iCloud Drive: what can keep a file away here is an unmounted share or a sync
        // client that has not fetched it yet.
        return {"Corvalen could not read " + text_ + ".",
                "Check that the file still exists and that you can open it in your file manager. If it is in a "
                "network or synced folder, check that the folder is mounted and the file has finished downloading."};
    case Kind::notAWorkbook:
        return {text_ + " is not an Excel workbook (.xlsx or .xlsm)."};
    case Kind::legacyXls:
        return {text_ + " is an old .xls workbook.", "Open it in Excel and save it as .xlsx, then add it again."};
    case Kind::encrypted:
        return {text_ + " is password protected.", "Remove the password in Excel and save a copy, then add it again."};
    case Kind::corrupt:
        return {text_ + " looks damaged (" + Sentences::clause(detail_.value_or("")) + ").", std::string(saveACopy)};
    case Kind::unsupported:
    case Kind::tooLarge:
    case Kind::invalidOptions:
        return {text_, advice_};
    case Kind::cannotWrite:
        // A reason that brings its own advice ("Choose a folder closer to the top of the disk.")
        // keeps it instead of the general one.
        return {Sentences::wrapped("The result could not be saved: ", {text_}),
                advice_.empty() ? std::string("Choose another output folder.") : advice_};
    case Kind::cancelled:
        return {"Cancelled."};
    }
    return {text_};
}
std::string CorvalenError::reasonForErrno(std::int32_t error) {
    switch (error) {
    case EPERM:
    case EACCES:
        return "you do not have permission";
    case ENOENT:
        return "the file or folder no longer exists";
    case EIO:
        return "the disk reported a read or write error";
    case ENXIO:
    case ENODEV:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ESTALE:
        return "the volume is not available (a disconnected drive or network folder?)";
    case EISDIR:
        return "it is a folder";
    case EFBIG:
        return "the file is too large for this disk format";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EROFS:
        return "the folder is read-only";
    case ENAMETOOLONG:
        return "the path is too long";
    default: {
        char buffer[256];
        // GNU strerror_r may return a static string instead of filling the buffer.
        const char* message = strerror_r(error, buffer, sizeof buffer);
        std::string text = message ? message : "";
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    }
}

} // namespace Corvalen
