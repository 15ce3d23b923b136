#pragma once
// Sentences built from other sentences: a reason after a colon, a detail in brackets, a file's
// reason in a list. Each is composed from its parts (the reason, its advice, whether it names its
// file), never read back out of finished text, so that a name holding ". ", a stop, quotes,
// brackets or a word of the reason stays a name. Each reads as written by hand: one closing stop,
// no capital after a colon, each file named once, one piece of advice.

#include <string>
#include <string_view>

namespace Corvalen::Sentences {

// A reason in its parts. Written as {text}, {text, advice} or {text, advice, namesFile}.
struct Reason {
    // The reason: a clause ("it has no worksheets") or, when it names its file, a sentence
    // ("a.csv is empty: there is nothing in it to convert"), with or without its closing stop.
    std::string text = {};
    // What to do about it, in whole sentences; empty when the reason brings none.
    std::string advice = {};
    // Whether `text` names the file it is about, so that a list does not name the file again.
    bool namesFile = false;

    friend bool operator==(const Reason&, const Reason&) = default;
};

// A reason that names its file first: the file's name as shown, then `rest` ("a.csv" and " is
// empty" give "a.csv is empty").
Reason aboutItsFile(std::string_view file, std::string_view rest, std::string advice = {});

// A name inside a reason, in double quotes and as shown: "Q1. Sales".
std::string quoted(std::string_view name);

// The reason and its advice as one text, as written (the text closed before its advice).
std::string whole(const Reason& reason);

// The text as a clause to follow a colon or to sit in brackets: without its closing stop, and with
// its first letter lower-cased when it begins as a plain sentence ("The folder path is too long" →
// "the folder path is too long"). A name keeps its capital: Corvalen, Excel, the tools, a word
// with a capital inside it.
std::string clause(std::string_view text);

// The text ending as a sentence: a stop added unless it ends in one already.
std::string closed(std::string_view text);

// `head` (ending in ": ") followed by `inner`'s text as a clause and a stop, then `inner`'s advice
// when it has any, else `advice`.
//   wrapped("The result could not be saved: ",
//           {"The path is too long.", "Choose a shorter one."}, "Choose another output folder.")
//   → "The result could not be saved: the path is too long. Choose a shorter one."
std::string wrapped(std::string_view head, const Reason& inner, std::string_view advice = {});

// A file's reason as a sentence that names the file once: the reason itself when it names the
// file, else "file: reason." or, `bracketed`, "file (reason).", each followed by the advice. The
// file is shown as every sentence shows names (base/VisibleText).
std::string aboutFile(std::string_view file, const Reason& reason, bool bracketed = false);

// A list line led by `label`: "Skipped a.xlsx: reason." or, for a reason that names its file,
// "Skipped: reason.".
std::string labelled(std::string_view label, std::string_view file, const Reason& reason);

} // namespace Corvalen::Sentences
