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
    const auto at = static_cast<std::size_t>(index);
    // The slot that remembers a translation: its output index, or inlineSlot with the ref kept aside.
    const auto slotFor = [&](const SSTRef& ref) -> std::int32_t {
        if (ref.kind == SSTRef::Kind::index && ref.index <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(ref.index);
        sstDestInline.emplace(index, ref);
        return inlineSlot;
    };
    if (claims_ && claims_->size() == sstSource->size()) {
        SharedStringClaims::Claim& claim = (*claims_)[at];
        if (claim.owner == claimant_) {
            if (claim.slot >= 0) return SSTRef::ofIndex(claim.slot);
            return sstDestInline.at(index);
        }
        if (claim.owner == SharedStringClaims::nobody) {
            SSTRef ref = translate(at);
            claim.owner = claimant_;
            claim.slot = slotFor(ref);
            return ref;
        }
    }

    if (!sstDest.isReady()) sstDest.reset(sstSource->size());
    if (const std::int32_t slot = sstDest.get(at); slot >= 0) return SSTRef::ofIndex(slot);
    else if (slot == inlineSlot) return sstDestInline.at(index);
    SSTRef ref = translate(at);
    sstDest.set(at, slotFor(ref));
    return ref;
}

// Source string `at` put into the output table, or inline once that is full.
SourceBinding::SSTRef SourceBinding::translate(std::size_t at) {
    const SharedStringRef item = (*sstSource)[at];
    if (item.plain.size() >= cutCheckBytes) {
        if (std::optional<std::string> cut = TextParsing::clampToCellLimit(item.plain)) {
            ++sst.truncated;
            if (const auto interned = sst.intern(SharedStrings::itemXML(*cut))) return SSTRef::ofIndex(*interned);
            return SSTRef::ofText(std::move(*cut));
        }
    }
    // The item is interned from where it lies; a copy is made only for an inline result.
    if (item.rawStored) {
        if (const auto interned = sst.intern(*item.rawStored)) return SSTRef::ofIndex(*interned);
        if (item.isRich) return SSTRef::ofRich(std::string(*item.rawStored));
        return SSTRef::ofText(std::string(item.plain));
    }
    if (const auto interned = sst.internText(item.plain)) return SSTRef::ofIndex(*interned);
    if (item.isRich) return SSTRef::ofRich(SharedStrings::itemXML(item.plain));
    return SSTRef::ofText(std::string(item.plain));
}

} // namespace Corvalen
