#pragma once

// The options JSON of `run TOOL` and `preview TOOL`: every key must name a field of the options
// record, so a mistyped field is a usage error rather than a silently ignored default.
#include "probe/Probe.h"

#include "text/CSV.h"
#include "tools/convert/Convert.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvalen::Probe {

class OptionReader {
public:
    explicit OptionReader(const std::string& text) : json_(text.empty() ? nlohmann::json::object() : parse(text)) {
        if (!json_.is_object()) throw UsageError("--options must be a JSON object");
    }
    template <class T>
    void read(const char* key, T& field) {
        used_.push_back(key);
        if (const auto it = json_.find(key); it != json_.end()) field = it->template get<T>();
    }
    void readOptional(const char* key, std::optional<bool>& field) {
        used_.push_back(key);
        if (const auto it = json_.find(key); it != json_.end() && !it->is_null()) field = it->get<bool>();
    }
    void readEncoding(const char* key, std::optional<TextEncoding>& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        field = textEncodingFromRawValue(it->get<std::string>());
        if (!field) throw UsageError("unknown encoding " + it->get<std::string>());
    }
    // A delimiter is a one-character string or its byte value.
    void readDelimiter(const char* key, std::optional<std::uint8_t>& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        if (it->is_number_unsigned() && it->get<std::uint64_t>() < 256) {
            field = static_cast<std::uint8_t>(it->get<unsigned>());
        } else if (it->is_string() && it->get<std::string>().size() == 1) {
            field = static_cast<std::uint8_t>(it->get<std::string>()[0]);
        } else {
            throw UsageError(std::string(key) + " is one byte");
        }
    }
    // The delimiter of a written file: never absent.
    void readDelimiter(const char* key, std::uint8_t& field) {
        std::optional<std::uint8_t> read;
        readDelimiter(key, read);
        if (read) field = *read;
    }
    void readEncoding(const char* key, TextEncoding& field) {
        std::optional<TextEncoding> read;
        readEncoding(key, read);
        if (read) field = *read;
    }
    void readGuard(const char* key, CSVFormulaGuard& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        const auto guard = csvFormulaGuardFromRawValue(it->get<std::string>());
        if (!guard) throw UsageError("unknown formula guard " + it->get<std::string>());
        field = *guard;
    }
    // A list of names, or null for none.
    void readNameSet(const char* key, std::optional<std::set<std::string>>& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        field = it->get<std::set<std::string>>();
    }
    // A field the generic readers do not cover; the caller converts it.
    const nlohmann::json* take(const char* key) {
        used_.push_back(key);
        const auto it = json_.find(key);
        return it == json_.end() || it->is_null() ? nullptr : &*it;
    }
    void finish() const {
        for (const auto& [key, value] : json_.items())
            if (std::find(used_.begin(), used_.end(), key) == used_.end()) throw UsageError("unknown option " + key);
    }

private:
    static nlohmann::json parse(const std::string& text) {
        try {
            return nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            throw UsageError(std::string("--options: ") + e.what());
        }
    }
    nlohmann::json json_;
    std::vector<std::string> used_;
};

} // namespace Corvalen::Probe
