#include "probe/Probe.h"

#include "base/CorvalenError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>

namespace Corvalen::Probe {

namespace {

struct Entry {
    std::string usage;
    Command command;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

void print(const nlohmann::json& document) {
    // Invalid UTF-8 from a hostile input must not stop the driver from answering.
    std::cout << document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// Every flag a command takes is named in its usage line and takes a value. Anything else that
// looks like a flag is refused here, so that a mistyped or unsupported flag is never read as an input.
void rejectUnknownFlags(const std::string& usage, const Args& args) {
    std::vector<std::string> known;
    for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < usage.size() && (std::islower(static_cast<unsigned char>(usage[end])) || usage[end] == '-')) ++end;
        if (end > at + 2) known.push_back(usage.substr(at, end - at));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0) continue;
        if (std::find(known.begin(), known.end(), args[i]) == known.end()) throw UsageError("unknown option " + args[i]);
        ++i; // its value
    }
}

} // namespace

Registrar::Registrar(const char* name, const char* usage, Command command) {
    registry()[name] = Entry{usage, command};
}

std::string readStdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

std::string takeOption(Args& args, const std::string& flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) return {};
    if (std::next(it) == args.end()) throw UsageError(flag + " needs a value");
    std::string value = *std::next(it);
    args.erase(it, std::next(it, 2));
    return value;
}

} // namespace Corvalen::Probe

// Exit status: 0 with the command's document, 1 with {"error": ...} when the engine throws, 2 with
// {"error": "usage: ..."} for a command line that is not understood.
int main(int argc, char** argv) {
    using namespace Corvalen;
    constexpr int engineError = 1;
    constexpr int usageError = 2;
    auto& commands = Probe::registry();
    if (argc < 2 || commands.find(argv[1]) == commands.end()) {
        std::string list;
        for (const auto& [name, entry] : commands) list += "\n  " + name + " " + entry.usage;
        Probe::print({{"error", "usage: engine-probe COMMAND ARGS..., where COMMAND is one of:" + list}});
        return usageError;
    }
    const auto& entry = commands.at(argv[1]);
    try {
        const Probe::Args args(argv + 2, argv + argc);
        Probe::rejectUnknownFlags(entry.usage, args);
        Probe::print(entry.command(args));
        return 0;
    } catch (const CorvalenError& error) {
        Probe::print({{"error", error.description()}});
    } catch (const Probe::UsageError& error) {
        Probe::print({{"error", std::string("usage: engine-probe ") + argv[1] + " " + entry.usage + " (" + error.what() + ")"}});
        return usageError;
    } catch (const std::exception& error) {
        Probe::print({{"error", error.what()}});
    }
    return engineError;
}
