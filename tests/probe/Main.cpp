#include "probe/Probe.h"

#include "base/CorvalenError.h"

#include <algorithm>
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

int main(int argc, char** argv) {
    using namespace Corvalen;
    auto& commands = Probe::registry();
    if (argc < 2 || commands.find(argv[1]) == commands.end()) {
        std::string list;
        for (const auto& [name, entry] : commands) list += "\n  " + name + " " + entry.usage;
        Probe::print({{"error", "usage: engine-probe COMMAND ARGS..., where COMMAND is one of:" + list}});
        return 1;
    }
    const auto& entry = commands.at(argv[1]);
    try {
        Probe::print(entry.command(Probe::Args(argv + 2, argv + argc)));
        return 0;
    } catch (const CorvalenError& error) {
        Probe::print({{"error", error.description()}});
    } catch (const Probe::UsageError& error) {
        Probe::print({{"error", std::string("usage: engine-probe ") + argv[1] + " " + entry.usage + " (" + error.what() + ")"}});
    } catch (const std::exception& error) {
        Probe::print({{"error", error.what()}});
    }
    return 1;
}
