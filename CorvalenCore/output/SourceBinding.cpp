#include "output/SourceBinding.h"

#include "text/TextParsing.h"
#include "workbook/SharedStrings.h"

#include <limits>

namespace Corvalen {

namespace {

// Texts below this many UTF-8 bytes always fit the cell limit of 32,767 UTF-16 units.
constexpr std::size_t cutCheckBytes = 32'768;

} // namespace

SourceBinding::SSTRef SourceBinding::mapSharedString(std::int64_t index) {
    if (!sstSource || index < 0 || static_cast<std::uint64_t>(index) >= sstSource->size()) return SSTRef::ofText("");
    const SharedStringList& source = *sstSource;
    const auto at = static_cast<std::size_t>(index);
    if (!sstDest.isReady()) sstDest.reset(source.size());
    if (const std::int32_t slot = sstDest.get(at); slot >= 0) return SSTRef::ofIndex(slot);
    else if (slot == inlineSlot) return sstDestInline.at(index);

    auto remember = [&](SSTRef ref) {
        if (ref.kind == SSTRef::Kind::index && ref.index <= std::numeric_limits<std::int32_t>::max()) {
            sstDest.set(at, static_cast<std::int32_t>(ref.index));
        } else {
            sstDest.set(at, inlineSlot);
            sstDestInline.emplace(index, ref);
        }
        return ref;
    };

    const SharedStringRef item = source[at];
    if (item.plain.size() >= cutCheckBytes) {
        if (std::optional<std::string> cut = TextParsing::clampToCellLimit(item.plain)) {
            ++sst.truncated;
            if (const auto interned = sst.intern(SharedStrings::itemXML(*cut))) return remember(SSTRef::ofIndex(*interned));
            return remember(SSTRef::ofText(std::move(*cut)));
        }
    }
    std::string key = item.rawStored ? std::string(*item.rawStored) : SharedStrings::itemXML(item.plain);
    if (const auto interned = sst.intern(key)) return remember(SSTRef::ofIndex(*interned));
    if (item.isRich) return remember(SSTRef::ofRich(std::move(key)));
    return remember(SSTRef::ofText(std::string(item.plain)));
}

} // namespace Corvalen
