#pragma once
// What the preview area shows. The payload of a ready preview belongs to the previews, which are
// not built yet; the model only needs to tell the four states apart.
#include <cstdint>
#include <string>

namespace Corvalen {

struct PreviewState {
    enum class Kind : std::uint8_t { idle, loading, ready, failed };
    Kind kind = Kind::idle;
    std::string text; // idle: the blocker text or empty; failed: the failure's text

    static PreviewState idle(std::string text = {}) { return {Kind::idle, std::move(text)}; }
    static PreviewState failed(std::string text) { return {Kind::failed, std::move(text)}; }
    friend bool operator==(const PreviewState&, const PreviewState&) = default;
};

} // namespace Corvalen
