#pragma once

// engine-probe: the test driver. Each subcommand returns one JSON document; the driver prints it
// and exits 0, or prints {"error": description} and exits 1 when the engine throws, or prints
// {"error": "usage: ..."} and exits 2 for a command line it does not understand (an unknown
// command, a flag its usage line does not name, a missing or malformed argument).

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace Corvalen::Probe {

using Args = std::vector<std::string>; // the arguments after the subcommand name
using Command = nlohmann::json (*)(const Args& args);

// Registers a subcommand from a file-scope static: `static Probe::Registrar r("zip-list", "FILE", run);`
struct Registrar {
    Registrar(const char* name, const char* usage, Command command);
};

// Thrown for a malformed command line; printed as {"error": "usage: ..."}.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads all of standard input (for subcommands that take a JSON document there).
std::string readStdin();

// Value of `--flag VALUE` in args, removing both from args; empty when absent.
std::string takeOption(Args& args, const std::string& flag);

} // namespace Corvalen::Probe
