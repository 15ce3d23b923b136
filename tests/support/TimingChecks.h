#pragma once
// Stall limits hold for the build people run. Under the sanitizers every memory access is checked
// and the figures say nothing about the program, so the tests print them without holding them to
// the limit; everything else those tests check still holds.
namespace Corvalen::Testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool timingChecks = false;
#else
inline constexpr bool timingChecks = true;
#endif

} // namespace Corvalen::Testing
