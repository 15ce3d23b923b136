#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace BenchSupport {

// Records of ten fields: ids, amounts, dates, words, and now and then a quoted field holding a
// delimiter, a doubled quote or a line break, and some non-ASCII text.
inline std::string sampleCSV(std::size_t bytes) {
    std::mt19937_64 random(7);
    const char* words[] = {"alpha", "Bravo Ltd", "charlie", "K\xC3\xB6ln", "delta", "\xE2\x82\xAC uro", "echo", "foxtrot"};
    std::string out;
    out.reserve(bytes + 256);
    out += "id,amount,date,name,city,note,qty,code,flag,comment\n";
    char buf[64];
    while (out.size() < bytes) {
        const auto r = random();
        std::snprintf(buf, sizeof buf, "%llu,%lld.%02d,2024-%02d-%02d,", static_cast<unsigned long long>(r % 10'000'000),
                      static_cast<long long>((r >> 8) % 100'000), static_cast<int>((r >> 24) % 100),
                      static_cast<int>((r >> 32) % 12 + 1), static_cast<int>((r >> 40) % 28 + 1));
        out += buf;
        out += words[(r >> 44) % 8];
        out += ',';
        out += words[(r >> 47) % 8];
        out += ',';
        switch ((r >> 50) % 8) {
        case 0: out += "\"quoted, with comma\""; break;
        case 1: out += "\"she said \"\"hi\"\"\""; break;
        case 2: out += "\"two\nlines\""; break;
        default: out += "plain note text"; break;
        }
        std::snprintf(buf, sizeof buf, ",%d,A%05d,%s,", static_cast<int>((r >> 53) % 1000),
                      static_cast<int>((r >> 20) % 100000), (r & 1) ? "true" : "false");
        out += buf;
        if ((r >> 60) % 4 == 0) out += "some longer free text that runs for a while in this column";
        out += '\n';
    }
    return out;
}

} // namespace BenchSupport
