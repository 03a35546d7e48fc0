// The event record of the usage statistics: its setters, the graphics-API and system
// dimensions, and the splitting of feedback texts over dimension values.
#include "Utils/StringUtils.h"
#include "services/SystemDescription.h"
#include "services/UsageStatsGA.h"

#include <algorithm>
#include <cstdio>

namespace {

// From the first of "123456789" up to the next character that is not a digit or a dot.
std::string ExtractVersionNumber(const std::string& text)
{
    // Zero cannot start the number, so leading zeros are skipped: "v0.11 beta" gives "11", and a
    // text with no digit from 1 to 9 gives an empty result.
    const size_t start = text.find_first_of("123456789");
    if (start == std::string::npos) return {};
    const size_t end = text.find_first_not_of("1234567890.", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first "(" and the ")" that closes it, nesting counted, erased until none is left.
void EraseParenthesisedGroups(std::string& text)
{
    // The search starts again from the beginning after each erase: "A (b (c)) D" becomes "A  D",
    // whose double blank CollapseBlankRuns later reduces.
    for (size_t open = text.find('('); open != std::string::npos; open = text.find('(')) {
        size_t close = open;
        for (int depth = 0; close < text.size(); ++close) {
            if (text[close] == '(') ++depth;
            if (text[close] == ')' && --depth == 0) break;
        }
        // An unclosed "(" stops the erasing; it and the rest of the text stay.
        if (close == text.size()) return;
        text.erase(open, close - open + 1);
    }
}

void CollapseBlankRuns(std::string& text)
{
    std::string collapsed;
    for (char c : text) {
        // A blank is kept only when the last kept character is not one, so a single leading or
        // trailing blank survives.
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
    }
    text = std::move(collapsed);
}

// The model of a device name after its vendor word: without the OpenGL suffix and the
// parenthesised groups, blanks single.
std::string ModelOfDeviceName(std::string model)
{
    const size_t openGl = model.find("OpenGL");
    // The character before "OpenGL" goes with it: "Model 5 OpenGL Engine" gives "Model 5".
    if (openGl != std::string::npos) model.resize(openGl == 0 ? 0 : openGl - 1);
    EraseParenthesisedGroups(model);
    CollapseBlankRuns(model);
    return model;
}

const GraphicsDeviceInfo* FirstReportableDevice(const SystemDescription& description)
{
    for (const GraphicsDeviceInfo& device : description.graphicsDevices) {
        // The first reportable device in scan order; with none, no graphics dimensions are set.
        if (device.reportable != 0) return &device;
    }
    return nullptr;
}

}  // namespace

UsageStatsGA::Event::Event(EventType type) : type(type)
{
    // Every event starts with this parameter at "1"; SetParameter can replace it.
    parameters[kAnonymizeAddress] = "1";
}

void UsageStatsGA::Event::SetParameter(ParameterType type, std::string value)
{
    parameters[type] = std::move(value);
}

void UsageStatsGA::Event::SetDimension(DimensionType type, std::string value)
{
    dimensions[type] = std::move(value);
}

void UsageStatsGA::Event::SetFeedbackDimension(FeedbackDimensionType type, std::string value)
{
    feedbackDimensions[type] = std::move(value);
}

void UsageStatsGA::Event::SetGraphicsApi(const std::string& api)
{
    // Split at the first blank: "OpenGL 4.6" gives OpenGL and "GL 4.6"; "Direct3D 11.0" gives
    // "DX11.0", and any version containing "12" gives "DX12"; "Vulkan" alone gives "VK"; an
    // unknown API keeps its name and rest.
    const size_t blank = api.find(' ');
    const std::string name = api.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : api.substr(blank + 1);
    if (OS_UTILS::Contains(name, "OpenGL")) {
        SetDimension(kGraphicsApiDimension, "OpenGL");
        SetDimension(kGraphicsApiVersionDimension, "GL " + rest);
    } else if (OS_UTILS::Contains(name, "Direct")) {
        const std::string version = ExtractVersionNumber(rest);
        SetDimension(kGraphicsApiDimension, "Direct X");
        SetDimension(kGraphicsApiVersionDimension,
                     OS_UTILS::Contains(version, "12") ? "DX12" : "DX" + version);
    } else if (OS_UTILS::Contains(name, "Vulkan")) {
        const std::string version = ExtractVersionNumber(rest);
        SetDimension(kGraphicsApiDimension, "Vulkan");
        SetDimension(kGraphicsApiVersionDimension, version.empty() ? "VK" : "VK " + version);
    } else {
        SetDimension(kGraphicsApiDimension, name);
        SetDimension(kGraphicsApiVersionDimension, rest);
    }
}

void UsageStatsGA::Event::SetSystemDimensions(const SystemDescription& description)
{
    static const char* const kOsFamilies[] = {"win", "linux", "macOS", "Android"};
    // Codes 0 to 3 name a family, so 1 gives "linux"; any other code falls back to the OS name.
    const bool knownFamily = description.osFamily >= 0 && description.osFamily <= 3;
    SetDimension(kOsFamilyDimension,
                 knownFamily ? kOsFamilies[description.osFamily] : description.osName);
    SetDimension(kSystemNameDimension, description.osName);
    // Only codes 1 and 3 mean x64; 0, left when the processor was not read, reports x86.
    const bool x64 = description.architecture == 1 || description.architecture == 3;
    SetDimension(kSystemArchitectureDimension, x64 ? "x64" : "x86");
    // Bytes to mebibytes, rounded down: 17179869184 bytes gives "16384 MB".
    SetDimension(kMemoryDimension, std::to_string(description.memorySize >> 20) + " MB");

    const GraphicsDeviceInfo* device = FirstReportableDevice(description);
    if (!device) return;
    // The vendor word stands before the first blank and the model after it; a name without a blank
    // sets no model and uses the whole name as vendor.
    const size_t blank = device->name.find(' ');
    if (blank != std::string::npos)
        SetDimension(kGpuModelDimension, ModelOfDeviceName(device->name.substr(blank + 1)));
    std::string vendor = device->name.substr(0, blank);
    // "Intel(R)" gives "Intel"; without "(R)" find gives npos and min keeps the full size.
    vendor.resize(std::min(vendor.size(), vendor.find("(R)")));
    SetDimension(kGpuVendorDimension, vendor);
    SetDimension(kDriverVersionDimension, device->driverVersion);
    SetDimension(kDriverDetailDimension, device->driverDetail);
}

void UsageStatsGA::Event::SetChangeDimensions()
{
    auto changed = [this](DimensionType now, DimensionType before) {
        return dimensions.at(now) != dimensions.at(before) ? "yes" : "no";
    };
    const char* vendor = changed(kGpuVendorDimension, kPreviousVendorDimension);
    const char* model = changed(kGpuModelDimension, kPreviousModelDimension);
    const char* driver = changed(kDriverVersionDimension, kPreviousDriverDimension);
    SetDimension(kVendorChangedDimension, vendor);
    SetDimension(kModelChangedDimension, model);
    SetDimension(kDriverChangedDimension, driver);
}

void UsageStatsGA::Event::AddFeedbackText(int count, FeedbackDimensionType first,
                                          const std::vector<std::string>& list, size_t& position,
                                          const std::string& label)
{
    // A blank is sent as "%20": a value that replaces one adds its length less 3.
    constexpr size_t kBlankLength = 3;
    constexpr size_t kLongest = kMaxHitLength - 1;
    for (int i = 0; i < count; ++i) {
        // Every slot of this text starts as a single blank, which the hit encodes in 3 characters;
        // slots left unfilled keep it.
        feedbackDimensions[static_cast<FeedbackDimensionType>(first + i)] = " ";
    }
    // The encoded length of the whole hit with those blanks in place.
    size_t length = BuildHit(*this).size();
    for (int i = 0; i < count && position < list.size(); ++i) {
        std::string piece = i == 0 ? label : std::string();
        // Stops when the label and the next entry would not fit in place of the slot's blank;
        // position then points at that entry, and the later slots stay blank.
        if (length + piece.size() + list[position].size() - kBlankLength > kLongest) return;
        length = length + piece.size() - kBlankLength;
        // Units start at the label's length and rise by one per entry: with "End:" the first slot
        // holds at most kMaxFeedbackUnits - 4 entries, a later slot kMaxFeedbackUnits, both also
        // bounded by length.
        for (size_t units = piece.size(); units < kMaxFeedbackUnits && position < list.size() &&
                                          length + list[position].size() <= kLongest;
             ++units) {
            piece += list[position];
            length += list[position].size();
            ++position;
        }
        feedbackDimensions[static_cast<FeedbackDimensionType>(first + i)] = std::move(piece);
    }
}

void UsageStatsGA::Event::AddFeedbackPart(int part, const std::vector<std::string>& list)
{
    // A part below 1 keeps "End:"; part 7 gives "007:", and snprintf truncates to the 16 bytes.
    char label[16] = "End:";
    if (part >= 1) std::snprintf(label, sizeof(label), "%03d:", part);
    size_t position = 0;
    // Two slots from kFeedbackPart on, filled starting at the list's first entry.
    AddFeedbackText(2, kFeedbackPart, list, position, label);
}
