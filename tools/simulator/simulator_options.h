#pragma once
// The simulator's command line: chatterwick-host without a subcommand.

#include <string>

#include "tools/simulator/simulator.h"

namespace CLI {
class App;
}  // namespace CLI

namespace chatterwick::tool {

struct SimulatorOptions {
    SessionOptions session;
    bool printDemo = false;  // print the built-in demo session instead of playing one
};

// Declares the simulator's options on the program's command line, into options.
void declareSimulatorOptions(CLI::App& app, SimulatorOptions& options);

// Plays the session, or prints the demo; returns the exit status.
int runSimulator(const SimulatorOptions& options, const ToolIo& io);

std::string simulatorUsageText();

}  // namespace chatterwick::tool
