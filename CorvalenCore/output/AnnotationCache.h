#pragma once

#include "output/CommentParts.h"
#include "output/NoteDrawings.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Corvalen::PartRewriters {

// Comments parts and note drawings parsed once for all copies of a sheet within one run, by part
// path. A null entry records a part that could not be read; a path without an entry is not read yet.
class AnnotationCache {
public:
    AnnotationCache() = default;
    AnnotationCache(const AnnotationCache&) = delete;
    AnnotationCache& operator=(const AnnotationCache&) = delete;

    std::unordered_map<std::string, std::shared_ptr<const CommentSource>> comments;
    std::unordered_map<std::string, std::shared_ptr<const VMLSource>> vml;
};

} // namespace Corvalen::PartRewriters
