#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

// What a sheet copy leaves behind: which external hyperlinks are kept, the phrases naming the kinds
// of content not copied, and the note each phrase becomes.
namespace Corvalen::LeftBehind {

// The 50 lower-case extensions that mark a bare link target as a file. Built once.
const std::set<std::string, std::less<>>& fileLinkExtensions();

// None when an external hyperlink is kept; else "links to files and folders" or
// "links that start with <scheme>:".
std::optional<std::string> hyperlinkDropReason(std::string_view target);

// The phrase for a related part of this relationship type that is not copied.
std::string droppedPartPhrase(std::string_view relationshipType);

// The note for a left-behind phrase; empty when no note is to be written.
std::string notCopiedMessage(std::string_view phrase);

// Whether a feature the sheet transform dropped is one of the kinds the sheet's copy already
// noted: the same kind, or one its note covers (the copier's notes say more).
bool isNoted(std::string_view feature, const std::set<std::string>& notedKinds);

} // namespace Corvalen::LeftBehind
