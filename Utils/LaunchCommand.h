#pragma once
// Command lines of programs to launch: splitting, formatting and comparing.
#include <string>
#include <tuple>
#include <utility>

namespace OS_UTILS {

struct LaunchCommand {
    std::string program;
    std::string arguments;
    std::string folder;
};

// {program, arguments}: a quoted program runs to its closing quote; otherwise the shortest
// prefix ending before a blank that names a file (the whole command tried first).
std::pair<std::string, std::string> SplitCommandLine(const std::string& command);
// "program" followed by a blank and the arguments when there are any.
std::string FormatCommandLine(const LaunchCommand& launch);
LaunchCommand ParseLaunchCommand(const std::string& command, const std::string& workingFolder);
bool LaunchCommandsEqual(const LaunchCommand& a, const LaunchCommand& b);

}  // namespace OS_UTILS
