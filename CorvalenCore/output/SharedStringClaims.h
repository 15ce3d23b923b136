#pragma once
// The source shared strings taken by the outputs written in one pass over a source, by source
// index: the output that translated each first, and its translation there. An output finds its
// own strings here with one read of an array that follows the source table's order; only strings
// another output took first go through its own slots. So outputs that share a source table
// between them do not each hash every string they use.
#include "platform/HugePages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvalen {

class SharedStringClaims {
public:
    static constexpr std::int32_t nobody = -1;

    struct Claim {
        std::int32_t owner = nobody;
        std::int32_t slot = 0; // the owner's translation: an output index, or its inline mark
    };

    // Forgets every claim; the source table holds `count` strings.
    void reset(std::size_t count) {
        if (count > claims_.capacity()) {
            // One claim per source string, written whole per batch: a fault per 2 MiB, not per page.
            claims_ = {};
            claims_.reserve(count);
            HugePages::advise(claims_.data(), claims_.capacity() * sizeof(Claim));
        }
        claims_.assign(count, Claim{});
    }
    std::size_t size() const { return claims_.size(); }
    Claim& operator[](std::size_t index) { return claims_[index]; }

private:
    std::vector<Claim> claims_;
};

} // namespace Corvalen
