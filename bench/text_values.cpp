// Number and date recognition over a generated mix of CSV-like fields and over the fields of the
// CSV sample (evidence, then the readings the converter makes), on one core (thread CPU time, best
// of five), beside a bare byte loop over the sample and strtod and std::from_chars on the number fields.
// The first line is the recognition over 500,000 and over 2,000,000 fields of the mix, best of 3.

#include "support/CSVSample.h"
#include "support/Measure.h"
#include "text/TextParsing.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Counts every call to the replaced operator new; measure reads it before and after a pass to get
// that pass's allocations.
std::atomic<std::size_t> allocations{0};

} // namespace

// Replaces the global allocation function program-wide, so allocations inside the parsers and the
// standard containers reach the counter too. A zero-byte request still gets a non-null pointer,
// from malloc(1).
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both delete forms give it back to free.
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

// The views in all and numbers point into buffer, so a copied Fields would keep views into the
// original's buffer.
struct Fields {
    std::string buffer;                 // fields separated by NUL bytes, so strtod can read them in place
    std::vector<std::string_view> all;  // the whole mix
    std::vector<std::string_view> numbers; // the plain and decimal numbers of the mix
};

// The seed is fixed, so generate(500,000) yields exactly the first 500,000 fields of
// generate(2,000,000).
Fields generate(std::size_t count) {
    std::mt19937_64 random(20260312);
    auto pick = [&](std::uint64_t n) { return random() % n; };
    std::vector<std::pair<std::string, bool>> texts; // text, is a plain number
    texts.reserve(count);
    char b[64];
    for (std::size_t i = 0; i < count; ++i) {
        // Cases 0 to 7 and the default (9 of 20) are flagged as plain numbers. The shapes in cases
        // 8 to 18 are flagged false and never reach the strtod and from_chars passes.
        switch (pick(20)) {
        case 0: case 1: case 2: case 3:
            texts.emplace_back(std::to_string(pick(1'000'000)), true); break;
        case 4: case 5: case 6:
            // Example: draws 1234 and 5 give "1234.05".
            std::snprintf(b, sizeof b, "%llu.%02llu", (unsigned long long)pick(100'000), (unsigned long long)pick(100));
            texts.emplace_back(b, true); break;
        case 7:
            std::snprintf(b, sizeof b, "-%llu.%llu", (unsigned long long)pick(1000), (unsigned long long)pick(10'000));
            texts.emplace_back(b, true); break;
        case 8:
            // Example: draws 41, 7 and 3 give "42,007.03".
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
            // The value is ten to the fifteenth plus less than 2^40, so it always prints as 16
            // digits starting 100.
            std::snprintf(b, sizeof b, "%016llu", (unsigned long long)(1'000'000'000'000'000ULL + pick(1ULL << 40)));
            texts.emplace_back(b, false); break;
        case 13:
            // Days stop at 28, so every generated date exists in every month.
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
            // Hours run to 47, so some of these exceed a day.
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
    // The NUL after each field stops strtod at the field's end. The buffer is finished before any
    // view is taken, since appending could move its storage.
    for (const auto& [text, _] : texts) f.buffer += text + '\0';
    std::size_t at = 0;
    for (const auto& [text, isNumber] : texts) {
        // at also skips each NUL: fields "12" and "x" start at offsets 0 and 3.
        const std::string_view view(f.buffer.data() + at, text.size());
        f.all.push_back(view);
        if (isNumber) f.numbers.push_back(view);
        at += text.size() + 1;
    }
    return f;
}

// The non-empty fields of the CSV sample in file order, without the header row and quotes, laid out
// one after another as the reader hands them over.
struct SampleFields {
    std::string buffer;
    std::vector<std::pair<std::size_t, std::string_view>> fields; // column, text
    // One more than the highest column that held a non-empty data field; it sizes the per-column
    // evidence vectors.
    std::size_t columns = 0;
};

// Example: the data row a,"b""c",,d yields a at column 0, b"c at column 1 and d at column 3; the
// empty column 2 is skipped.
SampleFields sampleFields(std::size_t bytes) {
    const std::string csv = BenchSupport::sampleCSV(bytes);
    SampleFields out;
    // Spans become views only after out.buffer stops growing, since appending may move it.
    std::vector<std::pair<std::size_t, std::size_t>> spans; // column, length
    std::string field;
    std::size_t column = 0;
    bool header = true;
    // Header-row and empty fields are dropped; clear runs either way, so the next field starts
    // empty.
    auto endField = [&] {
        if (!header && !field.empty()) {
            spans.emplace_back(column, field.size());
            out.buffer += field;
            out.columns = std::max(out.columns, column + 1);
        }
        field.clear();
    };
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '"') {
            // Stops on the closing quote, which the outer ++i then passes. A newline inside quotes
            // is copied and does not end the row.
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
    std::size_t at = 0;
    for (const auto& [j, length] : spans) {
        out.fields.emplace_back(j, std::string_view(out.buffer).substr(at, length));
        at += length;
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
        // For example, 2,000,000 fields in 0.05 s of CPU is 40,000,000 per second, printed as 40.0
        // M fields/s.
        best = std::max(best, fields / seconds);
    }
    return {best, allocated};
}

// A volatile store cannot be dropped, so the compiler must keep the work whose result each pass
// writes here.
volatile double sink;

} // namespace

int main() {
    const Fields f = generate(2'000'000);
    const NumberRules rules;
    // Number, else date, else duration over every field of the mix.
    auto recognise = [&rules](const Fields& fields) {
        // The pass holds fields by reference, so quarter must outlive its calls; it is used only
        // inside its own block.
        return [&rules, &fields] {
            std::size_t found = 0;
            for (std::string_view text : fields.all) {
                // A field counts once, for the first reader that accepts it.
                if (parseNumber(text, Decimal::dot, rules)) ++found;
                else if (parseDate(text)) ++found;
                else if (parseDuration(text)) ++found;
            }
            sink = static_cast<double>(found);
        };
    };
    {
        // Same seed, so quarter is the start of f; it is freed when its block ends.
        const Fields quarter = generate(500'000);
        BenchSupport::printGrowth("ours, number, else date, else duration", BenchSupport::grouped(500'000) + " fields",
                                  BenchSupport::grouped(2'000'000) + " fields",
                                  BenchSupport::timedHere(recognise(quarter), 3), BenchSupport::timedHere(recognise(f), 3));
    }
    std::printf("%zu fields in the mix, %zu of them plain numbers\n\n", f.all.size(), f.numbers.size());

    // For example, 2,000,000 allocations over 2,000,000 fields print 1.000.
    auto report = [](const char* name, std::pair<double, std::size_t> result, std::size_t fields) {
        std::printf("%-46s %8.1f M fields/s   %.3f allocations per field\n", name, result.first / 1e6,
                    static_cast<double>(result.second) / static_cast<double>(fields));
    };

    report("ours: number, else date, else duration (mix)", measure(f.all.size(), recognise(f)), f.all.size());

    report("ours: column evidence, observe (mix)", measure(f.all.size(), [&] {
        // One evidence object observes the whole mix as if it were a single column.
        ColumnEvidence evidence;
        for (std::string_view text : f.all) evidence.observe(text);
        sink = static_cast<double>(evidence.plainCells);
    }), f.all.size());

    const SampleFields sample = sampleFields(20'000'000);
    const std::size_t sampleCount = sample.fields.size();
    std::printf("\n%zu fields of the CSV sample in %zu columns\n", sampleCount, sample.columns);
    // Plans are made once, outside any timed pass, so the readings pass times parsing only; each
    // plan gives its column's decimal mark and number rules.
    std::vector<ColumnPlan> plans;
    {
        std::vector<ColumnEvidence> evidence(sample.columns);
        for (const auto& [j, text] : sample.fields) evidence[j].observe(text);
        for (const ColumnEvidence& e : evidence) plans.push_back(planColumn(e, 0, 0, std::nullopt, false, "Column A"));
    }
    report("ours: column evidence, observe (sample)", measure(sampleCount, [&] {
        std::vector<ColumnEvidence> evidence(sample.columns);
        for (const auto& [j, text] : sample.fields) evidence[j].observe(text);
        sink = static_cast<double>(evidence[0].plainCells);
    }), sampleCount);
    report("ours: duration, number, else date (sample)", measure(sampleCount, [&] {
        double total = 0;
        for (const auto& [j, text] : sample.fields) {
            const ColumnPlan& plan = plans[j];
            // Where a plan takes durations as times, a matching duration is summed and the number
            // and date readers are skipped for that field.
            if (plan.rules.durationsAreTimes)
                if (const auto d = parseDuration(text)) {
                    total += d->days;
                    continue;
                }
            if (const auto n = parseNumber(text, plan.mark, plan.rules)) total += n->value;
            else if (parseDate(text)) total += 1;
        }
        sink = total;
    }), sampleCount);
    // Touches each byte once with no decision, as a reference for the bare cost of reading the
    // sample's fields.
    report("floor: sum of the bytes (sample)", measure(sampleCount, [&] {
        std::size_t total = 0;
        for (const auto& [j, text] : sample.fields)
            for (const char c : text) total += static_cast<unsigned char>(c);
        sink = static_cast<double>(total);
    }), sampleCount);

    std::printf("\n");
    // These three passes share one list of fields, so their rates compare directly.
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
        // strtod stops at the NUL written after the field in buffer; its result is added
        // unchecked.
        for (std::string_view text : f.numbers) total += std::strtod(text.data(), nullptr);
        sink = total;
    }), f.numbers.size());
    return 0;
}
