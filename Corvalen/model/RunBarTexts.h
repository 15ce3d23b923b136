#pragma once
// The texts of the run bar: the output folder's line, the progress as read aloud, the reassurance.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {

namespace RunBarTexts {

inline constexpr std::string_view outputFolderButton = "Output Folder\u2026";
inline constexpr std::string_view outputFolderLabel = "Choose output folder";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view cancelLabel = "Cancel the run";
inline constexpr std::string_view progressLabel = "Progress";
inline constexpr std::string_view reassurance =
    "Your originals are never changed. New files go to the output folder, and a name that is taken gets (2), (3).";

} // namespace RunBarTexts

// The output folder as the run bar shows it.
struct OutputPathLine {
    std::string text;
    std::string_view tone; // "secondary" or "orange"
    std::string toolTip;   // the folder's path, or empty

    friend bool operator==(const OutputPathLine&, const OutputPathLine&) = default;
};
OutputPathLine outputPathLine(const std::optional<std::filesystem::path>& outputFolder,
                              const std::optional<std::filesystem::path>& unavailableOutput);

// The progress as a whole percentage, halves away from zero (0.125 is 13), kept within 0 to 100.
int progressPercent(double fraction);
// "13 percent".
std::string progressValueText(double fraction);

} // namespace Corvalen
