#pragma once

#include "package/XAttr.h"
#include "package/CellFormula.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvalen {

// The rarely used parts of a cell, kept out of line and shared between copies of
// the cell until one of them changes (see Cell::ensureExt).
struct CellExt {
    std::optional<CellFormula> formula;
    std::optional<std::string> inlineRaw;  // the whole is element when it is not one plain t
    std::vector<XAttr> extra;              // c attributes other than r, s and t, in order
    std::optional<std::string> newString;  // a replacement string value set by a tool
    std::optional<std::string> otherType;  // a t attribute outside the known types

    bool isEmpty() const {
        return !formula && !inlineRaw && extra.empty() && !newString && !otherType;
    }

    friend bool operator==(const CellExt&, const CellExt&) = default;
};

// A counted reference to a CellExt, one pointer wide. Read access only: changes go
// through Cell::ensureExt, which copies a shared ext first.
class CellExtRef {
public:
    CellExtRef() noexcept = default;
    CellExtRef(std::nullptr_t) noexcept {}
    CellExtRef(const CellExtRef& other) noexcept : node_(other.node_) { retain(); }
    CellExtRef(CellExtRef&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    ~CellExtRef() { releaseNode(); }

    CellExtRef& operator=(const CellExtRef& other) noexcept {
        if (node_ != other.node_) {
            CellExtRef copy(other);
            std::swap(node_, copy.node_);
        }
        return *this;
    }
    CellExtRef& operator=(CellExtRef&& other) noexcept {
        if (this != &other) {
            releaseNode();
            node_ = std::exchange(other.node_, nullptr);
        }
        return *this;
    }
    CellExtRef& operator=(std::nullptr_t) noexcept {
        releaseNode();
        return *this;
    }

    static CellExtRef make(CellExt ext) {
        CellExtRef ref;
        ref.node_ = new Node{std::move(ext)};
        return ref;
    }

    const CellExt* get() const noexcept { return node_ ? &node_->ext : nullptr; }
    const CellExt* operator->() const noexcept { return get(); }
    const CellExt& operator*() const noexcept { return node_->ext; }
    explicit operator bool() const noexcept { return node_ != nullptr; }
    // True when no other reference shares the ext.
    bool unique() const noexcept { return node_ && node_->refs.load(std::memory_order_acquire) == 1; }
    long useCount() const noexcept { return node_ ? node_->refs.load(std::memory_order_acquire) : 0; }

    friend bool operator==(const CellExtRef& a, std::nullptr_t) noexcept { return a.node_ == nullptr; }

private:
    friend struct Cell;

    struct Node {
        CellExt ext;
        std::atomic<std::uint32_t> refs{1};
    };

    // Only for a uniquely held ext.
    CellExt* mutableGet() noexcept { return &node_->ext; }

    void retain() noexcept {
        if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void releaseNode() noexcept {
        if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
        node_ = nullptr;
    }

    Node* node_ = nullptr;
};

} // namespace Corvalen
