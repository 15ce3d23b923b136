// Number and date recognition over a generated mix of CSV-like fields and over the fields of the
// CSV sample (evidence, then the readings the converter makes), on one core (thread CPU time, best
// of five), beside a bare byte loop over the sample and strtod and std::from_chars on the number fields.

#include "support/CSVSample.h"
#include "text/TextParsing.h"

#include <atomic>
#include <charconv>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::atomic<std::size_t> allocations{0};

} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Corvalen::TextParsing;
// CPU time of this thread: the figure is per core even when other work shares the machine.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Fields {
    std::string buffer;                 // fields separated by NUL bytes, so strtod can read them in place
    std::vector<std::string_view> all;  // the whole mix
    std::vector<std::string_view> numbers; // the plain and decimal numbers of the mix
};

Fields generate(std::size_t count) {
    std::mt19937_64 random(20260312);
    auto pick = [&](std::uint64_t n) { return random() % n; };
    std::vector<std::pair<std::string, bool>> texts; // text, is a plain number
    texts.reserve(count);
    char b[64];
    for (std::size_t i = 0; i < count; ++i) {
        switch (pick(20)) {
        case 0: case 1: case 2: case 3:
            texts.emplace_back(std::to_string(pick(1'000'000)), true); break;
        case 4: case 5: case 6:
            std::snprintf(b, sizeof b, "%llu.%02llu", (unsigned long long)pick(100'000), (unsigned long long)pick(100));
            texts.emplace_back(b, true); break;
        case 7:
            std::snprintf(b, sizeof b, "-%llu.%llu", (unsigned long long)pick(1000), (unsigned long long)pick(10'000));
            texts.emplace_back(b, true); break;
        case 8:
            std::snprintf(b, sizeof b, "%llu,%03llu.%02llu", (unsigned long long)(1 + pick(999)),
                          (unsigned long long)pick(1000), (unsigned long long)pick(100));
            texts.emplace_back(b, false); break;
        case 9:
            std::snprintf(b, sizeof b, "%llu%%", (unsigned long long)pick(100)); texts.emplace_back(b, false); break;
        case 10:
            std::snprintf(b, sizeof b, "$%llu.%02llu", (unsigned long long)pick(10'000), (unsigned long long)pick(100));
            texts.emplace_back(b, false); break;
        case 11:
            std::snprintf(b, sizeof b, "00%llu", (unsigned long long)pick(100'000)); texts.emplace_back(b, false); break;
        case 12:
            std::snprintf(b, sizeof b, "%016llu", (unsigned long long)(1'000'000'000'000'000ULL + pick(1ULL << 40)));
            texts.emplace_back(b, false); break;
        case 13:
            std::snprintf(b, sizeof b, "20%02llu-%02llu-%02llu", (unsigned long long)pick(30),
                          (unsigned long long)(1 + pick(12)), (unsigned long long)(1 + pick(28)));
            texts.emplace_back(b, false); break;
        case 14:
            std::snprintf(b, sizeof b, "%02llu/%02llu/2026", (unsigned long long)(1 + pick(28)),
                          (unsigned long long)(1 + pick(12)));
            texts.emplace_back(b, false); break;
        case 15:
            std::snprintf(b, sizeof b, "Mar %llu, 2026", (unsigned long long)(1 + pick(28)));
            texts.emplace_back(b, false); break;
        case 16:
            std::snprintf(b, sizeof b, "%llu:%02llu", (unsigned long long)pick(48), (unsigned long long)pick(60));
            texts.emplace_back(b, false); break;
        case 17: texts.emplace_back("North", false); break;
        case 18: texts.emplace_back("Widget, large", false); break;
        default:
            std::snprintf(b, sizeof b, "%llu.%03llu", (unsigned long long)pick(100), (unsigned long long)pick(1000));
            texts.emplace_back(b, true); break;
        }
    }
    Fields f;
    for (const auto& [text, _] : texts) f.buffer += text + '\0';
    std::size_t at = 0;
    for (const auto& [text, isNumber] : texts) {
        const std::string_view view(f.buffer.data() + at, text.size());
        f.all.push_back(view);
        if (isNumber) f.numbers.push_back(view);
        at += text.size() + 1;
    }
    return f;
}

// The fields of the CSV sample by column, without the header row, quotes removed.
struct SampleColumns {
    std::deque<std::string> store; // elements never move, so the views stay valid
    std::vector<std::vector<std::string_view>> columns;
    std::size_t fields = 0;
};

SampleColumns sampleColumns(std::size_t bytes) {
    const std::string csv = BenchSupport::sampleCSV(bytes);
    SampleColumns out;
    std::string field;
    std::size_t column = 0;
    bool header = true;
    auto endField = [&] {
        if (!header && !field.empty()) {
            if (out.columns.size() <= column) out.columns.resize(column + 1);
            out.columns[column].push_back(out.store.emplace_back(field));
            ++out.fields;
        }
        field.clear();
    };
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '"') {
            for (++i; i < csv.size(); ++i) {
                if (csv[i] != '"') field += csv[i];
                else if (i + 1 < csv.size() && csv[i + 1] == '"') field += csv[++i];
                else break;
            }
        } else if (c == ',') {
            endField();
            ++column;
        } else if (c == '\n') {
            endField();
            column = 0;
            header = false;
        } else {
            field += c;
        }
    }
    return out;
}

// Runs `pass` several times; returns the best fields per second and the allocations of the last run.
template <typename Pass>
std::pair<double, std::size_t> measure(std::size_t fields, Pass pass) {
    double best = 0;
    std::size_t allocated = 0;
    for (int round = 0; round < 5; ++round) {
        const std::size_t before = allocations.load();
        const double start = threadSeconds();
        pass();
        const double seconds = threadSeconds() - start;
        allocated = allocations.load() - before;
        best = std::max(best, fields / seconds);
    }
    return {best, allocated};
}

volatile double sink;

} // namespace

int main() {
    const Fields f = generate(2'000'000);
    const NumberRules rules;
    std::printf("%zu fields in the mix, %zu of them plain numbers\n\n", f.all.size(), f.numbers.size());

    auto report = [](const char* name, std::pair<double, std::size_t> result, std::size_t fields) {
        std::printf("%-46s %8.1f M fields/s   %.3f allocations per field\n", name, result.first / 1e6,
                    static_cast<double>(result.second) / static_cast<double>(fields));
    };

    report("ours: number, else date, else duration (mix)", measure(f.all.size(), [&] {
        std::size_t found = 0;
        for (std::string_view text : f.all) {
            if (parseNumber(text, Decimal::dot, rules)) ++found;
            else if (parseDate(text)) ++found;
            else if (parseDuration(text)) ++found;
        }
        sink = static_cast<double>(found);
    }), f.all.size());

    report("ours: column evidence, observe (mix)", measure(f.all.size(), [&] {
        ColumnEvidence evidence;
        for (std::string_view text : f.all) evidence.observe(text);
        sink = static_cast<double>(evidence.plainCells);
    }), f.all.size());

    const SampleColumns sample = sampleColumns(20'000'000);
    std::printf("\n%zu fields of the CSV sample in %zu columns\n", sample.fields, sample.columns.size());
    std::vector<ColumnPlan> plans;
    for (const auto& column : sample.columns) {
        ColumnEvidence evidence;
        for (std::string_view text : column) evidence.observe(text);
        plans.push_back(planColumn(evidence, 0, 0, std::nullopt, false, "Column A"));
    }
    report("ours: column evidence, observe (sample)", measure(sample.fields, [&] {
        std::int64_t total = 0;
        for (const auto& column : sample.columns) {
            ColumnEvidence evidence;
            for (std::string_view text : column) evidence.observe(text);
            total += evidence.plainCells + evidence.unreadCells;
        }
        sink = static_cast<double>(total);
    }), sample.fields);
    report("ours: duration, number, else date (sample)", measure(sample.fields, [&] {
        double total = 0;
        for (std::size_t j = 0; j < sample.columns.size(); ++j) {
            const ColumnPlan& plan = plans[j];
            for (std::string_view text : sample.columns[j]) {
                if (plan.rules.durationsAreTimes)
                    if (const auto d = parseDuration(text)) {
                        total += d->days;
                        continue;
                    }
                if (const auto n = parseNumber(text, plan.mark, plan.rules)) total += n->value;
                else if (parseDate(text)) total += 1;
            }
        }
        sink = total;
    }), sample.fields);
    report("floor: sum of the bytes (sample)", measure(sample.fields, [&] {
        std::size_t total = 0;
        for (const auto& column : sample.columns)
            for (std::string_view text : column)
                for (const char c : text) total += static_cast<unsigned char>(c);
        sink = static_cast<double>(total);
    }), sample.fields);

    std::printf("\n");
    report("ours: parseNumber (number fields)", measure(f.numbers.size(), [&] {
        double total = 0;
        for (std::string_view text : f.numbers)
            if (const auto n = parseNumber(text, Decimal::dot, rules)) total += n->value;
        sink = total;
    }), f.numbers.size());

    report("peer: std::from_chars (number fields)", measure(f.numbers.size(), [&] {
        double total = 0;
        for (std::string_view text : f.numbers) {
            double value;
            if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) total += value;
        }
        sink = total;
    }), f.numbers.size());

    report("peer: strtod (number fields)", measure(f.numbers.size(), [&] {
        double total = 0;
        for (std::string_view text : f.numbers) total += std::strtod(text.data(), nullptr);
        sink = total;
    }), f.numbers.size());
    return 0;
}
