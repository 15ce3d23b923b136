#pragma once
// The bounded lists of the preview: a fixed-height list whose rows are painted only while in sight.
#include "interface/previews/PreviewRows.h"

#include <QtWidgets/QListView>

#include <vector>

namespace Corvalen {

inline constexpr int previewRowHeight = 26;

// min(190, 26 × max(n, 1) + 10) points for n rows.
int previewListHeight(std::size_t rows);

// The list of rows, identified "preview.list" and labelled "Preview" for assistive technology.
QListView* previewList(std::vector<PreviewRow> rows, QWidget* parent = nullptr);

// The Convert preview's cards: a scroll area 170 points high, indicators shown, 10 points apart.
QListView* previewCardList(std::vector<PreviewRow> cards, QWidget* parent = nullptr);

} // namespace Corvalen
