/*
 * Puts the children of a chart part back into the order the chart schema lays down. normalizePart
 * parses the part, accepts only a chartSpace root, runs normalize from CT_ChartSpace, writes the
 * tree and rejects output that is not well-formed. normalize first recurses into the children that
 * childTypes lists for the element's type, then, when contentModels has a model for that type,
 * gives a series a missing idx and stable-sorts the children by schema position.
 */
#include "output/ChartSchemaOrder.h"

#include "package/XMLEscaping.h"
#include "package/XMLWellFormed.h"
#include "package/XMLWriter.h"
#include "base/CorvalenError.h"

#include <algorithm>

namespace Corvalen::ChartSchema {

namespace {

// place is the schema position the child sorts by; sequence is its index before sorting, used to
// tell whether the sort moved anything.
struct Record {
    std::uint32_t place;
    std::uint32_t sequence;
    XElement child;
};

// A series with an order child but no idx child gets one, appended last for the sort to move.
bool addMissingIdx(XElement& element) {
    if (element.child("idx")) return false;
    const std::optional<XElement> order = element.child("order");
    if (!order) return false;
    const std::string name = element.name();
    const std::size_t colon = name.find(':');
    // The new idx takes the series' namespace prefix ("c:ser" gives "c:idx", "ser" gives "idx")
    // and copies order's val, or "0" when order has none.
    const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon + 1);
    element.append(XElement(prefix + "idx", {{"val", order->attr("val").value_or("0")}}));
    return true;
}

} // namespace

bool normalize(XElement& element, std::string_view type) {
    bool changed = false;
    const auto& types = childTypes();
    if (const auto typed = types.find(type); typed != types.end()) {
        for (XElement child : element.elements()) {
            const auto childType = typed->second.find(XML::localName(child.name()));
            if (childType != typed->second.end() && normalize(child, childType->second)) changed = true;
        }
    }

    const auto& models = contentModels();
    const auto model = models.find(type);
    if (model == models.end()) return changed;
    const auto& places = model->second.places;

    if (places.contains("idx") && places.contains("order") && addMissingIdx(element)) changed = true;

    std::vector<Record> records;
    // A child whose name the model does not list takes the place of the child before it (0 at the
    // start), so it stays behind its neighbour: with places a=0 and b=1, the children b, x, a get
    // places 1, 1, 0 and sort to a, b, x.
    std::uint32_t place = 0;
    for (XElement& child : element.elements()) {
        const auto found = places.find(XML::localName(child.name()));
        if (found != places.end()) place = found->second;
        records.push_back({place, static_cast<std::uint32_t>(records.size()), std::move(child)});
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.place < b.place; });
    bool moved = false;
    // The scan stops at the first record that is out of its original slot; when there is none, the
    // element keeps its text and comment nodes.
    for (std::size_t i = 0; i < records.size() && !moved; ++i) moved = records[i].sequence != i;
    if (!moved) return changed;

    // Text, comments and processing instructions between the children do not survive a re-order.
    std::vector<XElement::Child> sorted;
    sorted.reserve(records.size());
    for (Record& record : records) sorted.emplace_back(std::move(record.child));
    element.setChildNodes(sorted);
    return true;
}

std::optional<std::string> normalizePart(std::string_view bytes) {
    std::optional<XElement> root;
    try {
        root = XElement::parse(bytes, "chart");
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
    if (XML::localName(root->name()) != "chartSpace") return std::nullopt;
    // Nothing changed also gives none, so the caller keeps the part's original bytes.
    if (!normalize(*root, "CT_ChartSpace")) return std::nullopt;
    XMLWriter writer;
    writer.declaration();
    root->write(writer);
    if (XML::wellFormednessFault(writer.buf)) return std::nullopt; // a damaged part the reader let through
    return std::move(writer.buf);
}

} // namespace Corvalen::ChartSchema
