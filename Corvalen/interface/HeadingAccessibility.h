#pragma once
// Labels marked as headings (property "heading", see `markHeading`) are reported to assistive
// technology with the heading role; Qt gives labels no way to say so on their own.
namespace Corvalen {

// Installs the accessibility factory that reads the mark; once per process, any number of calls.
void installHeadingAccessibility();

} // namespace Corvalen
