// The application list and icons, written on the device by the companion package and pulled
// to private temporary host files.
#include "ServerAPI/MessageHeader.h"
#include "Utils/StringUtils.h"
#include "android/AdmTexts.h"
#include "android/CompanionPackage.h"
#include "android/Device.h"
#include "android/IconFile.h"
#include "config/Utf8.h"

#include <fstream>
#include <iterator>
#include <map>

namespace Android {

namespace {

// Sent with every listing request, ahead of the install option extras.
constexpr const char* kVersionExtras =
    " --ei bvexa_major_version 20 --ei bvexa_minor_version 1 --ei bvexa_build_number 1582212073";
// The extra sent for every install option whose bit is clear, in bit order.
constexpr const char* kInstallOptionExtras[] = {
    " --ez vexa_install_ccc false",     " --ez vexa_install_overrides false",
    " --ez vexa_install_capture false", " --ez vexa_install_multiframe false",
    " --ez vexa_install_pause false",   " --ez vexa_install_tracing false",
    " --ez vexa_install_qelt false",
};
// Added last, and only when icons are to be extracted.
constexpr const char* kExtractIconsExtra = " --ez vexa_extract_app_icons true";
// These two categories are used when analyzability, not the list's own category, decides where an
// entry goes.
constexpr const char* kAnalyzableCategory = "Analyzable applications";
constexpr const char* kNonAnalyzableCategory = "Non-analyzable applications";

using OS_UTILS::Contains;

// The file's lines joined without their line ends; "" when it is missing.
std::string ReadJoinedLines(const std::string& path)
{
    // A missing file leaves the stream failed, so the text comes out empty.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Strips every CR and LF, so the bracketed fields and markers are searched in one unbroken
    // text.
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
        text.end());
    return text;
}

// Puts three backslashes before each dollar sign, so "a$b" becomes a, three backslashes, $, b.
// Other characters pass through unchanged.
std::string EscapeDollars(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '$') escaped += "\\\\\\";
        escaped += c;
    }
    return escaped;
}

// arm64 is tested before arm because any "arm64..." field also starts with "arm". "armeabi-v7a"
// gives Arm, and anything unmatched, including "", gives NoAbi.
uint32_t AbiOf(const std::string& field)
{
    if (field == "x86") return X86;
    if (field == "x86_64") return X86_64;
    if (field.compare(0, 5, "arm64") == 0) return Arm64;
    if (field.compare(0, 3, "arm") == 0) return Arm;
    return NoAbi;
}

}  // namespace

std::string Device::AppIconsPath() const
{
    return companionFolder_ + Companion::kAppIconsFile;
}

void Device::BeginApplicationListing(Completion completion, bool extractIcons)
{
    // Removing the old list first keeps stage 2 from taking a previous, already finished list for
    // the new one.
    connection_->Shell(this, serial_, "rm -f " + companionFolder_ + Companion::kAppListFile,
                       [=](OpStatus status, std::string output) {
                           OnApplicationListStage(status, std::move(output), 0, 0.0, completion,
                                                  extractIcons, {});
                       });
}

void Device::OnApplicationListStage(OpStatus status, std::string output, int stage,
                                    double startTime, Completion completion, bool extractIcons,
                                    const std::string& localFile)
{
    const double now = connection_->GetRunningTime();
    // Drops the outcome when no completion was given. Capturing by reference is enough because
    // done only runs before this call returns.
    auto done = [&completion](OpStatus s, const std::string& text) {
        if (completion) completion(s, text);
    };
    // Each pull's callback re-enters this method with the next stage, the same local file and the
    // given window start. It copies the completion and the icons flag.
    auto pullInto = [&](const std::string& deviceFile, const std::string& file, int nextStage,
                        double start) {
        connection_->Pull(this, serial_, deviceFile, file, [=](OpStatus s, std::string o) {
            OnApplicationListStage(s, std::move(o), nextStage, start, completion, extractIcons,
                                   file);
        });
    };
    const std::string listOnDevice = companionFolder_ + Companion::kAppListFile;

    switch (stage) {
    case 0: {
        // Stage 0 follows the rm, and if the rm failed the companion is never started.
        if (status != OpSuccess) return done(status, output);
        std::string extras = kVersionExtras;
        // Sends a false extra for each clear bit from 0 to 6. For example, installOptions_ 0x7F
        // sends none, and 0x05 sends every extra except the first and the third.
        for (unsigned bit = 0; bit < std::size(kInstallOptionExtras); ++bit)
            if (!(installOptions_ & (1 << bit))) extras += kInstallOptionExtras[bit];
        if (extractIcons) extras += kExtractIconsExtra;
        connection_->StartActivity(
            this, serial_, Companion::kPackageInfoActivity,
            [=](OpStatus s, std::string o) {
                // The start time stays at 0 here, because stage 1 opens the window when the first
                // pull begins.
                OnApplicationListStage(s, std::move(o), 1, 0.0, completion, extractIcons, {});
            },
            false, extras);
        break;
    }
    case 1: {
        if (status != OpSuccess) return done(status, output);
        std::string file = tempFolder_.File(Companion::kAppListFile);
        // Without a temporary file path there is nowhere to pull to, so the listing fails.
        if (file.empty()) return done(OpFailure, Utf8Text(g_strOrv.adm.get_app_list_fail));
        pullInto(listOnDevice, file, 2, now);
        break;
    }
    case 2: {
        // One window for all pulls: a companion that never finishes its list must not keep
        // the device pulling for ever.
        if (now - startTime >= kListTimeLimitSeconds) {
            TempFolder::Remove(localFile);
            return done(OpFailure, Utf8Text(g_strOrv.adm.get_app_list_fail));
        }
        std::string text = ReadJoinedLines(localFile);
        // A locked-screen notice ends the listing at once, before the end marker is looked for.
        if (Contains(text, Companion::kScreenLocked)) {
            TempFolder::Remove(localFile);
            return done(OpFailure, Utf8Text(g_strOrv.adm.screen_locked));
        }
        // A list still being written is pulled again with the same start time, so retries go on
        // only within the one window.
        if (!Contains(text, Companion::kAppListEnd))
            return pullInto(listOnDevice, localFile, 2, startTime);
        // Only a complete list is parsed, so a partial one never replaces the records.
        ParseApplicationList(text);
        TempFolder::Remove(localFile);
        if (!extractIcons) return done(OpSuccess, Utf8Text(g_strOrv.adm.app_list_updated));
        std::string icons = tempFolder_.File(Companion::kAppIconsFile);
        // If no icons path can be made, the list is still reported as updated, just without icons.
        if (icons.empty()) return done(OpSuccess, Utf8Text(g_strOrv.adm.app_list_updated));
        // The icons pulls get a fresh window that starts now.
        pullInto(AppIconsPath(), icons, 3, now);
        break;
    }
    case 3:
        if (extractIcons) {
            // Pulls again only while the window is open, the last pull succeeded and its file does
            // not parse yet. A failed pull or a timeout ends the listing with the list updated and
            // the icons as they stand.
            if (now - startTime < kListTimeLimitSeconds && status == OpSuccess &&
                !ReadAppIcons(localFile))
                return pullInto(AppIconsPath(), localFile, 3, startTime);
            TempFolder::Remove(localFile);
        }
        done(OpSuccess, Utf8Text(g_strOrv.adm.app_list_updated));
        break;
    default:
        break;
    }
}

void Device::ParseApplicationList(const std::string& text)
{
    // Earlier records are dropped first. Unless the device is a reference board, a System View
    // entry leads the list.
    applications_.clear();
    if (!referenceBoard_) {
        ApplicationRecord systemView;
        systemView.label = "System View";
        systemView.category = "System Profiling";
        systemView.analyzableState = SystemViewEntry;
        systemView.launcher = true;
        applications_.push_back(systemView);
    }
    // Each entry takes the next seven bracketed fields: component, label, category, debuggable
    // text, analyzable text, launcher flag and ABI.
    size_t pos = text.find('[');
    while (pos != std::string::npos) {
        std::string fields[7];
        for (std::string& field : fields) {
            size_t open = text.find('[', pos);
            size_t close = open == std::string::npos ? open : text.find(']', open + 1);
            // A field missing a bracket ends the parse, keeping the entries already added.
            if (close == std::string::npos) return;  // an incomplete entry is dropped
            field = text.substr(open + 1, close - open - 1);
            pos = close + 1;
        }
        ApplicationRecord record;
        record.component = EscapeDollars(fields[0]);
        record.label = Utf8::Shorten(fields[1], kMaxPeerTextBytes);
        bool notDebuggable = Contains(fields[3], "Not");
        bool analyzable = !Contains(fields[4], "Not");
        // A rooted device without android10OrLater_ marks every entry analyzable and keeps the
        // entry's own category. An unrooted device puts entries whose field 3 contains "Not" among
        // the non-analyzable ones. All other entries are sorted by whether field 4 contains "Not".
        if (rooted_ && !android10OrLater_) {
            record.analyzableState = Analyzable;
            record.category = Utf8::Shorten(fields[2], kMaxPeerTextBytes);
        } else if (!rooted_ && notDebuggable) {
            record.analyzableState = NotAnalyzable;
            record.category = kNonAnalyzableCategory;
        } else {
            record.analyzableState = analyzable ? Analyzable : NotAnalyzable;
            record.category = analyzable ? kAnalyzableCategory : kNonAnalyzableCategory;
        }
        record.abi = AbiOf(fields[6]);
        record.launcher = fields[5] == "Launcher";
        // Moves on to the next entry before any skip, so continue never loops on the same text.
        pos = text.find('[', pos);
        if (!showAllActivities_ && !record.launcher) continue;
        if (showAllActivities_) {
            // A label "Maps" with component "com.x.MainActivity" becomes "Maps: MainActivity",
            // still shortened to kMaxPeerTextBytes.
            size_t dot = record.component.rfind('.');
            if (dot != std::string::npos)
                record.label = Utf8::Shorten(record.label + ": " + record.component.substr(dot + 1),
                                             kMaxPeerTextBytes);
        }
        applications_.push_back(std::move(record));
    }
}

bool Device::ReadAppIcons(const std::string& localFile)
{
    std::ifstream in(localFile, std::ios::binary);
    // A missing, empty or unparsable file gives false, which makes stage 3 pull again while its
    // window is open.
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    IconFile icons;
    if (bytes.empty() || !icons.Parse(bytes.data(), bytes.size())) return false;
    for (ApplicationRecord& record : applications_) {
        // Records are matched by their escaped component. A record without an id keeps its icon,
        // and an id without an image sets the icon to null.
        auto named = icons.ids.find(record.component);
        if (named == icons.ids.end()) continue;
        auto image = icons.images.find(named->second);
        record.icon = image == icons.images.end() ? nullptr : image->second;
    }
    return true;
}

}  // namespace Android
