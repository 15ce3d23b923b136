#pragma once
// Texts the model shows or announces, built from plain values.
#include "output/OperationReport.h"
#include "output/RunJournal.h"

#include <string>

namespace Corvalen {

// The headline of a report: its summary (or "Done."), then how many notes need checking.
std::string reportHeadline(const OperationReport& report);

// Whether the text compiles as a regular expression of the Find tool's dialect, with no options.
bool findPatternCompiles(const std::string& pattern);

// The notice about a run an earlier launch left unfinished, from what the journal recovery did;
// only for a recovery that is not empty.
std::string interruptedRunNoticeText(const RunJournal::Recovery& recovery);

} // namespace Corvalen
