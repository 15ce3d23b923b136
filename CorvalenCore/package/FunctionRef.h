#pragma once

// One non-owning callable reference serves the whole engine; the package layers use the
// platform's so that the ZIP reader and the XML parser can meet in one translation unit.
#include "platform/FunctionRef.h"
