#pragma once

#include "package/FunctionRef.h"
#include "package/XAttr.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace Corvalen {

// Buffered writer of UTF-8 XML. A start tag stays open until the next write shows whether the
// element has content, so empty elements come out self-closing. It checks nothing about the
// document and hands bytes to its sink only when its owner flushes.
class XMLWriter {
public:
    using Sink = FunctionRef<void(std::string_view)>;

    // Output stays in memory.
    XMLWriter();
    // Full buffers go to `sink`, which must outlive the writer.
    template <class F>
    explicit XMLWriter(F& sink) : XMLWriter(Sink(sink), 0) {}
    XMLWriter(const XMLWriter&) = delete;
    XMLWriter& operator=(const XMLWriter&) = delete;

    // The output not yet handed over. Code appending its own markup here closes a pending start
    // tag first (closePendingTag).
    std::string buf;
    bool pendingOpen = false;
    const std::int64_t flushThreshold = std::int64_t{1} << 20;

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?> and a line feed.
    void declaration();
    void start(std::string_view name, std::span<const XAttr> attrs = {});
    void start(std::string_view name, std::initializer_list<XAttr> attrs) {
        start(name, std::span<const XAttr>(attrs.begin(), attrs.size()));
    }
    void end(std::string_view name);
    // Escaped text; an empty text writes nothing and leaves a start tag open.
    void text(std::string_view text);
    // Already escaped text, unchanged; an empty text writes nothing.
    void rawText(std::string_view text);
    // Markup, unchanged; always closes a pending start tag.
    void raw(std::string_view text);

    // Plain appenders: they neither look at nor change pendingOpen.
    void writeInt(std::int64_t value);
    void writeColumnLetters(std::int64_t column);
    // The same texts written at `out`, which has room for intBytes or columnLetterBytes; each
    // returns the end of what it wrote.
    static constexpr std::size_t intBytes = 21;
    static constexpr std::size_t columnLetterBytes = 16;
    static char* putInt(char* out, std::int64_t value);
    static char* putColumnLetters(char* out, std::int64_t column);
    void writeCellText(std::string_view text);
    void writeEscapedText(std::string_view text);
    void writeEscapedAttr(std::string_view text);

    void closePendingTag() {
        if (pendingOpen) {
            buf.push_back('>');
            pendingOpen = false;
        }
    }

    // Hands the buffer to the sink once it holds flushThreshold bytes or more.
    void flushIfFull();
    // Hands over whatever is buffered (nothing without a sink or when empty).
    void flush();
    std::string data() const { return buf; }
    bool hasSink() const { return static_cast<bool>(sink_); }

private:
    XMLWriter(Sink sink, int);
    void handOver();

    Sink sink_;
};

} // namespace Corvalen
