/*
 * Turns a command line into program, arguments and working folder, probing the file system to tell
 * where a program path with blanks ends. ParseLaunchCommand trims the command and splits it with
 * SplitCommandLine. When the program is no file, it retries with the working folder prefixed.
 * FormatCommandLine quotes the program back, and LaunchCommandsEqual compares paths with
 * PathsEqual and arguments exactly.
 */
#include "Utils/LaunchCommand.h"

#include "Utils/FileUtils.h"
#include "Utils/PathUtils.h"
#include "Utils/StringUtils.h"

namespace OS_UTILS {
namespace {

std::pair<std::string, std::string> Trimmed(const std::string& program,
                                            const std::string& arguments)
{
    return {TrimString(program, WhitespaceChars(), true, true),
            TrimString(arguments, WhitespaceChars(), true, true)};
}

}  // namespace

std::pair<std::string, std::string> SplitCommandLine(const std::string& command)
{
    if (command.empty()) return {};
    if (command[0] == '"') {
        size_t closing = command.find('"', 1);
        // With an unmatched opening quote, the whole text, quote included, becomes the program.
        if (closing == std::string::npos) return Trimmed(command, {});
        return Trimmed(command.substr(1, closing - 1), command.substr(closing + 1));
    }
    if (IsFile(command)) return Trimmed(command, {});
    // Blanks are tried left to right. For "/opt/my app/run -v", where "/opt/my" is not a file but
    // "/opt/my app/run" is, the program is "/opt/my app/run" and the arguments "-v".
    for (size_t blank = command.find(' '); blank != std::string::npos;
         blank = command.find(' ', blank + 1)) {
        std::string program = command.substr(0, blank);
        if (IsFile(program)) return Trimmed(program, command.substr(blank));
    }
    return Trimmed(command, {});
}

std::string FormatCommandLine(const LaunchCommand& launch)
{
    std::string text = "\"" + launch.program + "\"";
    if (!launch.arguments.empty()) text += " " + launch.arguments;
    return text;
}

LaunchCommand ParseLaunchCommand(const std::string& command, const std::string& workingFolder)
{
    LaunchCommand launch;
    if (command.empty()) return launch;
    launch.folder = CleanPath(workingFolder, true);
    std::tie(launch.program, launch.arguments) =
        SplitCommandLine(TrimString(command, WhitespaceChars(), true, true));
    if (!IsFile(launch.program)) {
        // A relative program is looked for in the working folder. The arguments are appended again
        // so the split runs anew on the joined text.
        std::string inFolder = launch.folder + "/" + launch.program;
        if (!launch.arguments.empty()) inFolder += " " + launch.arguments;
        std::tie(launch.program, launch.arguments) = SplitCommandLine(inFolder);
    }
    if (launch.folder.empty()) {
        size_t separator = launch.program.find_last_of("/\\");
        // Without a working folder, the program's folder is taken. A program with no separator
        // serves as the folder itself.
        launch.folder =
            separator == std::string::npos ? launch.program : launch.program.substr(0, separator);
    }
    return launch;
}

bool LaunchCommandsEqual(const LaunchCommand& a, const LaunchCommand& b)
{
    return PathsEqual(a.program, b.program) && PathsEqual(a.folder, b.folder) &&
           a.arguments == b.arguments;
}

}  // namespace OS_UTILS
