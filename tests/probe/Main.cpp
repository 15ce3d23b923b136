#include "probe/Probe.h"

#include "base/CorvalenError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

namespace Corvalen::Probe {

namespace {

bool inBatch = false;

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
    // A batch's standard input holds its command lines.
    if (inBatch) throw UsageError("reads standard input, which a batch keeps for its command lines");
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

namespace {

constexpr int engineError = 1;
constexpr int usageError = 2;

std::string usageList() {
    std::string list;
    for (const auto& [name, entry] : registry()) list += "\n  " + name + " " + entry.usage;
    list += "\n  batch (command lines as JSON arrays of strings on standard input, one per line)";
    return list;
}

// Runs one command and prints its document (or its error); the exit status.
int answerCommand(const std::string& name, const Args& args) {
    const auto found = registry().find(name);
    if (found == registry().end()) {
        print({{"error", "usage: engine-probe COMMAND ARGS..., where COMMAND is one of:" + usageList()}});
        return usageError;
    }
    const Entry& entry = found->second;
    try {
        rejectUnknownFlags(entry.usage, args);
        print(entry.command(args));
        return 0;
    } catch (const CorvalenError& error) {
        print({{"error", error.description()}});
    } catch (const UsageError& error) {
        print({{"error", "usage: engine-probe " + name + " " + entry.usage + " (" + error.what() + ")"}});
        return usageError;
    } catch (const std::exception& error) {
        print({{"error", error.what()}});
    }
    return engineError;
}

// Many commands in one process: under the sanitizers a start costs more than most commands. Each
// line of standard input is a JSON array of strings, the command and its arguments; each answer
// is the exit status on a line of its own, then the document's line, flushed at once.
int answerBatch() {
    inBatch = true;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        int status = usageError;
        std::ostringstream answer;
        std::streambuf* const shown = std::cout.rdbuf(answer.rdbuf());
        try {
            const auto words = nlohmann::json::parse(line).get<std::vector<std::string>>();
            if (words.empty()) throw UsageError("an empty command line");
            status = answerCommand(words[0], Args(words.begin() + 1, words.end()));
        } catch (const std::exception& error) {
            print({{"error", std::string("usage: a batch line is a JSON array of strings (") + error.what() + ")"}});
        }
        std::cout.rdbuf(shown);
        std::cout << status << "\n" << answer.str() << std::flush;
    }
    return 0;
}

} // namespace

} // namespace Corvalen::Probe

// Exit status: 0 with the command's document, 1 with {"error": ...} when the engine throws, 2 with
// {"error": "usage: ..."} for a command line that is not understood.
int main(int argc, char** argv) {
    using namespace Corvalen;
    if (argc == 2 && std::string(argv[1]) == "batch") return Probe::answerBatch();
    if (argc < 2) return Probe::answerCommand("", {});
    return Probe::answerCommand(argv[1], Probe::Args(argv + 2, argv + argc));
}
