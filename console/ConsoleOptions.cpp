/*
 * Turns argv into a ConsoleOptions record by looking each argument up in a table of spellings,
 * where each row says how the option takes its value and holds a function that stores it.
 * ParseCommandLine walks the arguments once, left to right, so a later option overwrites an
 * earlier one that writes the same field, as -ip, -lh and -dn all do with target. An unknown
 * argument or -h does not stop the walk; the usage is printed when it ends. A missing required
 * value, a bad -n or a misplaced -fs prints the usage at once.
 */
#include "console/ConsoleOptions.h"

#include "config/Utf8.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// The record the rest of the program reads; it holds the header's defaults until ParseCommandLine
// fills it.
ConsoleOptions g_consoleOptions;

namespace {

const char* const kUsage[] = {
    "//----------------------------------------\\\\",
    "|      Brenmar(R) VEXA Console Client      |",
    "|                                          |",
    "|  graphics and system metrics collector   |",
    "\\\\----------------------------------------//",
    "",
    "To generate a configuration file for metrics collection, run: ",
    "  vexa_console_client -am [<filename.cfg>] ",
    "    -lm  --list_metrics Print available metrics list to the standard output",
    "",
    "To get the list of applications on your target device, run: ",
    "  vexa_console_client -al [-dn <device-name>] [-t <device-wait-time>] [-adb <path>]",
    "    -al  --app_list        Print the list of Android* OS applications to the standard output",
    "    -act --all_activities  Enable all android activities",
    "    Optional parameters:",
    "    -t   --timeout         Try to reconnect within  the specified time interval, in seconds",
    "    -adb --adb_path        Specify the path to the adb utility. The default path is 'adb' "
    "from the system PATH variable.",
    "",
    "To collect metrics data, run: ",
    "  vexa_console_client -an <Application name> [options]",
    "    -an  --app_name        Specify the application name or appropriate package/activity. "
    "This option is required for analizyng Android* applications.",
    "    Optional parameters:",
    "    -csv                   Generate the output in CSV format containing all the collected "
    "metrics data. If file name is not specified then prints to stdout.",
    "    -cfg --config          Specify the input configuration file that contains the list of "
    "metrics to be collected. By default, Brenmar VEXA collects all the available metrics.",
    "    -dn  --device_name     Specify the name of your target Android* OS device. You can skip "
    "this parameter if you have only one device connected to your analysis system.",
    "    -t   --timeout         Try to reconnect within the specified time interval, in seconds",
    "    -w   --wait_app        Wait for the application the specified amount of time, in seconds",
    "    -cd  --collect_delay   Delay between start application and actual metrics collection, in "
    "seconds",
    "    -ct  --collect_time    Limit metrics collection to the specified time interval, in "
    "seconds",
    "",
    "    -adb --adb_path        Specify the path to the adb utility. The default path is 'adb' "
    "from the system PATH variable.",
    "",
    "To capture frame, run: ",
    "  vexa_console_client -c frame -an <Application name> [options]",
    "    -an      --app_name            Specify the application name or appropriate "
    "package/activity. This option is required for analyzing Android* applications.",
    "    -c frame --capturetype frame   Capture frame from selected application.",
    "    Optional parameters:",
    "    -n       --framenumber  Specify frames count to skip before capturing.",
    "    -addr    --addr         IP or hostname address of the remote system",
    "",
    "To get help, run: ",
    "  vexa_console_client -h",
    "    -h   --help            Print this help text",
    "",
    "Only metrics data can be written to .csv file",
};

// How an option takes its value; ParseCommandLine switches on this to decide whether argv[i + 1]
// is consumed.
enum class Value {
    None,      // a flag
    Required,  // the next argument, which must exist
    Optional,  // the next argument unless it starts with "-"
    LastOnly,  // valid only as the last argument
    Help,
};

// Signed decimal like the C library's integer conversion: junk after the digits is ignored and a
// text without a number gives 0.
int64_t ReadInteger(const char* text)
{
    // strtoll with a null end pointer: "12abc" gives 12, "abc" gives 0, and an out-of-range number
    // saturates at the long long limits.
    return std::strtoll(text, nullptr, 10);
}

int64_t SecondsToMicroseconds(const char* text)
{
    // The largest whole number of seconds whose microsecond count fits in int64_t, so the clamps
    // below keep the multiplication from overflowing.
    constexpr int64_t kMaxSeconds = INT64_MAX / 1'000'000;
    const int64_t s = ReadInteger(text);
    if (s > kMaxSeconds) return kMaxSeconds * 1'000'000;
    if (s < -kMaxSeconds) return -kMaxSeconds * 1'000'000;
    // For example "5" gives 5,000,000 and "abc" gives 0; a huge value is clamped to kMaxSeconds
    // before scaling.
    return s * 1'000'000;
}

// Strict unsigned decimal: leading digits required (after blanks), and the value must fit.
bool ReadUnsigned(const char* text, uint64_t& out)
{
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    // A sign or other non-digit is refused here, since strtoull would otherwise accept "-1" and
    // negate it into a huge value.
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    // Cleared first because strtoull only sets errno on overflow; a stale ERANGE would otherwise
    // reject a good number.
    errno = 0;
    // Text after the digits is ignored, so "7x" reads as 7.
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    if (errno == ERANGE) return false;
    out = v;
    return true;
}

std::wstring ApplicationText(const char* value)
{
    std::string s = value;
    // The first "%20" found becomes a space, e.g. "My%20App" gives "My App", before the UTF-8 text
    // is widened.
    const size_t at = s.find("%20");
    if (at != std::string::npos) s.replace(at, 3, " ");
    return Utf8::ToWide(s);
}

// Returns false when the value can't be used (only -n can fail).
using Apply = bool (*)(ConsoleOptions&, const char* value);

// One table row: up to four spellings, how the value is taken, and the function that stores it;
// unused spelling slots are null.
struct Option {
    const char* forms[4];
    Value value;
    Apply apply;
};

// Searched in order by FindOption; lambdas returning an assignment such as o.listMetrics = true
// yield true, so flags never fail.
const Option kOptions[] = {
    {{"-lm", "--list_metrics"},
     Value::None,
     [](ConsoleOptions& o, const char*) { return o.listMetrics = true; }},
    {{"-ip", "--ip", "-addr", "--addr"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.target = v;
         return true;
     }},
    {{"-dn", "--device_name"}, Value::Required, nullptr},  // handled in ParseCommandLine
    {{"-p", "--port"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.port = v;
         return true;
     }},
    {{"-adb", "--adb_path"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.adbPath = v;
         return true;
     }},
    {{"--capture_files_location"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.captureFolder = v;
         return true;
     }},
    {{"-an", "--app_name"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.applicationName = ApplicationText(v);
         return true;
     }},
    {{"-aa", "--app_args"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.applicationArguments = ApplicationText(v);
         return true;
     }},
    {{"-ai", "--averaging_interval"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         const int64_t n = ReadInteger(v);
         // Clamped to the int32_t range before narrowing, so "3000000000" becomes INT32_MAX rather
         // than a wrapped value.
         o.averagingInterval = static_cast<int32_t>(n > INT32_MAX   ? INT32_MAX
                                                    : n < INT32_MIN ? INT32_MIN
                                                                    : n);
         return true;
     }},
    {{"-t", "--timeout"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         // Seconds on the command line, microseconds in the record: "-t 30" stores 30,000,000.
         o.reconnectTimeout = SecondsToMicroseconds(v);
         return true;
     }},
    {{"-w", "--wait_app"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.applicationWait = SecondsToMicroseconds(v);
         return true;
     }},
    {{"-gfx"}, Value::Required, [](ConsoleOptions&, const char*) { return true; }},
    {{"-csv"},
     Value::Optional,
     [](ConsoleOptions& o, const char* v) {
         // Reached only when a following argument exists and does not start with "-"; otherwise
         // csvFile keeps its earlier value, "" by default.
         o.csvFile = v;
         return true;
     }},
    {{"-script"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.scriptFile = v;
         return true;
     }},
    {{"-triggers"}, Value::None, [](ConsoleOptions& o, const char*) { return o.triggers = true; }},
    {{"-c", "--capturetype"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         // Any other capture type is accepted and leaves captureFrame as it was.
         if (std::strcmp(v, "frame") == 0) o.captureFrame = true;
         return true;
     }},
    {{"-n", "--framenumber"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) { return ReadUnsigned(v, o.frameNumber); }},
    {{"-arg"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.scriptArguments = v;
         return true;
     }},
    {{"-cfg", "--config"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.metricFile = v;
         return true;
     }},
    {{"-lh", "--local_host"},
     Value::None,
     [](ConsoleOptions& o, const char*) {
         o.target = "127.0.0.1";
         return true;
     }},
    {{"-P", "--print"}, Value::None, [](ConsoleOptions& o, const char*) { return o.print = true; }},
    {{"-al", "--app_list"},
     Value::None,
     [](ConsoleOptions& o, const char*) { return o.applicationList = true; }},
    {{"-act", "--all_activities"},
     Value::None,
     [](ConsoleOptions& o, const char*) { return o.allActivities = true; }},
    {{"-timestamps"},
     Value::None,
     [](ConsoleOptions& o, const char*) { return o.timestamps = true; }},
    {{"-ct", "--collect_time"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         // Set even when the value is 0, so an explicit "-ct 0" can be told from no -ct at all.
         o.collectTimeGiven = true;
         o.collectTime = SecondsToMicroseconds(v);
         return true;
     }},
    {{"-cd", "--collect_delay"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.collectDelay = SecondsToMicroseconds(v);
         return true;
     }},
    {{"-fs", "--force_sampling"},
     Value::LastOnly,
     [](ConsoleOptions& o, const char*) { return o.forceSampling = true; }},
    {{"-l", "--locale"},
     Value::Required,
     [](ConsoleOptions& o, const char* v) {
         o.locale = v;
         return true;
     }},
    {{"-h", "--help"}, Value::Help, nullptr},
};

const Option* FindOption(const char* arg)
{
    // Every spelling of every row is compared; null slots are skipped, and the first row holding
    // the exact text wins.
    for (const Option& option : kOptions)
        for (const char* form : option.forms)
            if (form && std::strcmp(form, arg) == 0) return &option;
    return nullptr;
}

// Always true, so a caller can print the usage and return the result in one statement.
bool ShowUsage(std::FILE* out)
{
    PrintUsage(out);
    return true;
}

}  // namespace

void PrintUsage(std::FILE* out)
{
    for (const char* line : kUsage) std::fprintf(out, "%s\n", line);
    // Flushed so the text is out before the caller ends the program.
    std::fflush(out);
}

bool ParseCommandLine(int argc, char** argv, ConsoleOptions& o, std::FILE* usageOut)
{
    // Reset on each call so a reused record starts from the default adb path.
    o.adbPath = "adb";
    // argv[1..] is kept whole before any option is read, even when parsing then shows the usage.
    o.arguments.assign(argv + 1, argv + argc);
    // With no arguments the usage is shown and true returned; only adbPath and arguments have been
    // written.
    if (argc <= 1) return ShowUsage(usageOut);

    bool showUsage = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Marks argv[i] as the final argument, so an option needing a value there never reads past
        // argv.
        const bool last = (i + 1 == argc);
        const Option* option = FindOption(arg);
        // An unknown argument is noted and skipped; later options still apply, and the usage is
        // printed at the end.
        if (!option) {
            showUsage = true;
            continue;
        }
        // -dn is the one row with a Required value but no apply function, so it is handled here.
        if (option->apply == nullptr && option->value == Value::Required) {  // -dn
            if (last) return ShowUsage(usageOut);
            // A value that looks like an option is left to be parsed as one. Serials such as
            // "emulator-5554" contain hyphens and are valid names.
            o.target = "android://";
            if (argv[i + 1][0] != '-') o.target += argv[++i];
            continue;
        }
        switch (option->value) {
        case Value::None:
            option->apply(o, nullptr);
            break;
        case Value::Required:
            if (last) return ShowUsage(usageOut);
            // ++i consumes the value so the loop does not read it again as an option; only -n can
            // return false, for a value that is not a fitting unsigned number.
            if (!option->apply(o, argv[++i])) return ShowUsage(usageOut);
            break;
        case Value::Optional:
            // e.g. "-csv out.csv" stores the name, while "-csv -P" stores nothing and -P is parsed
            // as an option.
            if (!last && argv[i + 1][0] != '-') option->apply(o, argv[++i]);
            break;
        case Value::LastOnly:
            if (!last) return ShowUsage(usageOut);
            option->apply(o, nullptr);
            break;
        case Value::Help:
            // Like an unknown argument, -h lets the remaining arguments still be parsed before the
            // usage is printed.
            showUsage = true;
            break;
        }
    }
    // false means the caller goes on with the parsed record; true means the usage was printed.
    return showUsage ? ShowUsage(usageOut) : false;
}

bool ParseCommandLine(int argc, char** argv)
{
    // The program's own call: parses into g_consoleOptions and prints any usage to standard
    // output.
    return ParseCommandLine(argc, argv, g_consoleOptions, stdout);
}
