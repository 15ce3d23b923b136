#pragma once

#include <string>
#include <string_view>

// Part-path helpers of an Open Packaging Conventions package. Part names never begin with "/".
namespace Corvalen::OPC {

// The relationships part of a part ("" is the package root).
std::string relsPath(std::string_view partName);

// The part a relationship target designates, relative to the part that holds it.
std::string resolve(std::string_view target, std::string_view basePart);

// The relative target to write in `sourcePart`'s relationships for `targetPart`.
std::string relativePath(std::string_view targetPart, std::string_view sourcePart);

} // namespace Corvalen::OPC
