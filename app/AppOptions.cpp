/*
 * Turns the command line into wide strings, a key-to-value option map and the chart lists of
 * "-subscribe", and builds the messages for URIs a chart cannot show. Widening copies each byte
 * into one wide character and NarrowArgument truncates each back, so any argument round-trips to
 * its original bytes, which the messages then decode as UTF-8 and escape.
 */
#include "app/AppOptions.h"

#include "config/TerminalText.h"
#include "config/Utf8.h"
#include "views/ChartMetricLimit.h"

std::vector<std::wstring> WidenArguments(int argc, const char* const* argv)
{
    std::vector<std::wstring> wide;
    for (int i = 0; i < argc; ++i) {
        std::wstring text;
        for (const char* c = argv[i]; *c; ++c)
            text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        wide.push_back(std::move(text));
    }
    return wide;
}

std::string NarrowArgument(const std::wstring& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text) bytes += static_cast<char>(c);
    return bytes;
}

OptionMap ParseOptions(const std::vector<std::wstring>& arguments)
{
    OptionMap options;
    for (const std::wstring& argument : arguments) {
        const size_t dash = argument.find(L'-');
        if (dash == std::wstring::npos) continue;
        // The search starts two past the dash so the key has at least one character:
        // "-subscribe:a+b" has its dash at 0 and colon at 10, giving key substr(1, 9) "subscribe"
        // and value "a+b"; in "-:x" no colon follows, so the key is ":x".
        const size_t colon = argument.find(L':', dash + 2);
        if (colon == std::wstring::npos)
            options[argument.substr(dash + 1)].clear();
        else
            options[argument.substr(dash + 1, colon - dash - 1)] = argument.substr(colon + 1);
    }
    return options;
}

ChartList ParseSubscribeOption(const std::wstring& value)
{
    // Starting with one chart makes a value without ";" yield one chart, and an empty value one
    // empty chart.
    ChartList charts(1);
    std::wstring uri;
    const auto endUri = [&] {
        if (!uri.empty()) charts.back().emplace_back(uri, std::wstring());
        uri.clear();
    };
    for (wchar_t c : value) {
        if (c == L'+') {
            endUri();
        } else if (c == L';') {
            endUri();
            // For "a+b;;c" this gives {a, b}, {} and {c}.
            charts.emplace_back();
        } else {
            uri += c;
        }
    }
    endUri();
    return charts;
}

std::vector<std::wstring> SubscribeLeftOutMessages(const ChartList& charts)
{
    std::vector<std::wstring> messages;
    for (size_t i = 0; i < charts.size(); ++i) {
        const ChartFit fit = FitChart(charts[i]);
        const auto tell = [&](const std::wstring& rule, const std::vector<std::wstring>& uris) {
            if (uris.empty()) return;
            std::wstring text = L"-subscribe: chart " + std::to_wstring(i + 1) + L" shows " + rule +
                                L"; left out: ";
            // A URI is the command line's bytes, shown as its UTF-8 text and never obeyed by the
            // terminal or the bar.
            for (size_t j = 0; j < uris.size(); ++j) {
                // The separator goes only before the second and later URIs.
                text += (j ? L", " : L"") +
                        Utf8::ToWide(EscapeControlCharacters(NarrowArgument(uris[j])));
            }
            messages.push_back(std::move(text));
        };
        tell(L"each metric once", fit.repeats);
        tell(L"at most " + std::to_wstring(kMaxChartMetrics) + L" metrics", fit.over);
    }
    return messages;
}

ChartList DefaultCharts()
{
    return {{{L"metric.dx.frame_time", L"Frame Time"}}};
}
