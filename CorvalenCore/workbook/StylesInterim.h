#pragma once

// The theme and the style book the source workbook holds.
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"
