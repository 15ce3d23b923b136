#pragma once

#include "sheet/SharedMaster.h"
#include "workbook/OPCPackage.h"

#include <string_view>

namespace Corvalen {

class SourceWorkbook;

namespace SharedFormulaScan {

// The shared-formula masters of a worksheet part, read in one streaming pass (the later of two
// masters with the same si wins). Throws the part reader's errors, cancellation, and corrupt
// with "the XML ends early".
SharedMasters scan(const SourceWorkbook& workbook, std::string_view partPath, OPCPackage::CancelTest cancel = {});

} // namespace SharedFormulaScan

} // namespace Corvalen
