// Rewriting one typical formula under a context, in ns per formula on one core. There is no peer
// library for this; the in-run reference is the cost of a plain scan that keeps every reference
// (tokenize and copy) and of copying the text alone.

#include "sheet/FormulaRewriter.h"
#include "sheet/FormulaText.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace Corvalen;
namespace FR = Corvalen::FormulaRewriter;

namespace {

volatile std::size_t sink;

template <class F>
double nsPer(F&& body) {
    constexpr int rounds = 5, iterations = 400'000;
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t total = 0;
        for (int i = 0; i < iterations; ++i) total += body();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        sink = total;
        best = std::min(best, std::chrono::duration<double, std::nano>(elapsed).count() / iterations);
    }
    return best;
}

} // namespace

int main() {
    const std::string formula = "SUM(Data!B2:B40)*$C$1+IF(A7>0,VLOOKUP(A7,Rates!A:C,3,0),0)";
    FormulaContext context;
    context.gridMaps["data"] = GridMap{AxisMap::deleted({3, 4, 5}), AxisMap::identity()};
    context.renames["rates"] = "Q1 Rates";
    const FormulaContext empty;

    const auto check = FR::rewrite(formula, "Data", context);
    std::printf("formula (%zu bytes): %s\n", formula.size(), formula.c_str());
    std::printf("rewritten:            %s\n\n", check.text.c_str());

    const double rewrite = nsPer([&] { return FR::rewrite(formula, "Data", context).text.size(); });
    const double emptyContext = nsPer([&] { return static_cast<std::size_t>(FR::rewrite(formula, "Data", empty).kind); });
    const double scan = nsPer([&] {
        return FR::transform(formula, [](RefToken&) { return RefEdit::keep(); }).text.size();
    });
    const double copy = nsPer([&] {
        std::string text = formula;
        return text.size();
    });
    std::printf("%-46s %8.1f ns/formula\n", "ours: rewrite, non-empty context", rewrite);
    std::printf("%-46s %8.1f ns/formula\n", "ours: rewrite, empty context (no scan)", emptyContext);
    std::printf("%-46s %8.1f ns/formula\n", "reference: tokenize and copy, keeping all", scan);
    std::printf("%-46s %8.1f ns/formula\n", "reference: copy of the text", copy);
    return 0;
}
