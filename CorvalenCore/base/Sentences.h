#pragma once
// Sentences built from other sentences: a reason after a colon, a detail in brackets, a file's
// reason in a list. Each joins so that the result reads as written by hand: one closing stop, no
// capital after a colon unless a name begins there, each file named once, one piece of advice.

#include <string>
#include <string_view>

namespace Corvalen::Sentences {

// The text as a clause to follow a colon or to sit in brackets: without its closing stop, and with
// its first letter lower-cased when it begins as a plain sentence ("The folder path is too long" →
// "the folder path is too long"). A name keeps its capital: Corvalen, Excel, the tools, a word
// with a capital inside it, and `name` when the text begins with it.
std::string clause(std::string_view text, std::string_view name = {});

// The text ending as a sentence: a stop added unless it ends in one already.
std::string closed(std::string_view text);

// Whether `text` names `file` as a whole word (not inside a longer name).
bool namesFile(std::string_view text, std::string_view file);

// `head` (ending in ": ") followed by `inner`'s first sentence as a clause and a stop, then
// `inner`'s own further sentences when it has any, which are its advice and stand in for `advice`;
// else `advice` when given. `name` keeps its capital as in `clause`.
//   wrapped("The result could not be saved: ", "The path is too long. Choose a shorter one.",
//           "Choose another output folder.")
//   → "The result could not be saved: the path is too long. Choose a shorter one."
std::string wrapped(std::string_view head, std::string_view inner, std::string_view advice = {},
                    std::string_view name = {});

// A file's reason as a sentence that names the file once: the reason itself when it names the
// file already, else "file: reason." or, `bracketed`, "file (reason).".
std::string aboutFile(std::string_view file, std::string_view reason, bool bracketed = false);

// A list line led by `label`: "Skipped a.xlsx: reason." or, for a reason that names its file,
// "Skipped: reason.".
std::string labelled(std::string_view label, std::string_view file, std::string_view reason);

} // namespace Corvalen::Sentences
