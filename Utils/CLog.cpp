/*
 * Logs through two slot buffers. Producers claim slots in the current buffer with atomics. The
 * writer thread's Drain flips buffers, waits for the claimed slots to be published, and then,
 * under lock_, formats each entry as a tab-separated line and appends it to a size-capped
 * ".last.tsv" file, which loses ".last" when it is closed. An entry whose source is disabled in
 * the switch file is dropped, and its site's generation word is stamped so that later reservations
 * skip the site until the switch file changes. The switch file is read and rewritten under the
 * folder lock, so edits made from outside are merged.
 */
#include "Utils/CLog.h"

#include "Utils/CrashCallbacks.h"
#include "Utils/FileUtils.h"
#include "Utils/IConsoleLogger.h"
#include "Utils/ScopedFlock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sched.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Half of kSlotsPerBuffer: the producer that claims slot 500 wakes the writer before the buffer
// fills, instead of letting it wait out the period.
constexpr int kWakeAtReserved = 500;
constexpr int kPeriodMs = 500;
constexpr uint64_t kBytesPerMB = 1048576;
constexpr uint64_t kMaxFileBytes = 104857600;
constexpr size_t kMaxMiddleChars = 1023;
// Bounds the wait for each unpublished slot in a crash flush, so a producer that died in the
// middle of an entry cannot hang the handler.
constexpr int kCrashYieldsPerEntry = 1000;
constexpr int kFileNameAttempts = 100;
constexpr const char* kHeader = "location\tfunction\tcomponent\tkind\tthread\ttimestamp\tmessage\n";
constexpr const char* kSwitchFile = "disabled.lgs";
constexpr mode_t kSwitchFileMode = 0644;
constexpr const char* kSwitchSeparator = "----------\n";
constexpr const char* kSwitchComments =
    "#By default every source is not disabled, to disable it you need to uncomment the entrance\n"
    "#Please don't remove separators between sections\n";

// The logger that the crash callback flushes: the most recently constructed CLog.
std::atomic<CLog*> g_currentLog{nullptr};

void FlushLogOnCrash()
{
    if (CLog* log = g_currentLog.load()) log->FlushOnCrash();
}

int64_t SystemTimeNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FinalName(std::string name)
{
    // Turns an open file's name into its closed name: "x.last.tsv" becomes "x.tsv"; 6 is the
    // length of ".last.".
    for (size_t at; (at = name.find(".last.")) != std::string::npos;) name.replace(at, 6, ".");
    return name;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Deletes the oldest files matching the pattern ("*.tsv") while their total is at or above the
// limit. Files of equal change time are all kept in the order, so every one can be deleted.
int64_t RemoveOldFiles(const std::string& folder, uint64_t limitBytes, const std::string& pattern)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return -1;
    // Drops the leading '*', so "*.tsv" matches names that end in ".tsv".
    const std::string suffix = pattern.substr(1);
    std::multimap<int64_t, std::pair<std::string, uint64_t>> byAge;
    uint64_t total = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (!EndsWith(name, suffix) || stat((folder + name).c_str(), &st) != 0 ||
            S_ISDIR(st.st_mode))
            continue;
        const int64_t changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        byAge.emplace(changed, std::make_pair(name, uint64_t(st.st_size)));
        total += uint64_t(st.st_size);
    }
    closedir(dir);
    // Example: with a 10 MiB limit and three 4 MiB files (12 MiB), the oldest is deleted, the 8
    // MiB left is below the limit, and the loop ends. A failed unlink keeps its bytes in the
    // total.
    for (auto it = byAge.begin(); total >= limitBytes && it != byAge.end(); ++it) {
        if (unlink((folder + it->second.first).c_str()) == 0) total -= it->second.second;
    }
    return int64_t(total);
}

// True when the file at path holds exactly text.
bool FileHolds(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return held == text;
}

}  // namespace

CLog::CLog() : startTime_(SystemTimeNs())
{
    // Becomes the crash flush's target; the destructor clears the pointer only if it still points
    // here.
    g_currentLog.store(this);
    CrashCallbacks::Add(&FlushLogOnCrash);
}

CLog::~CLog()
{
    CrashCallbacks::Remove(&FlushLogOnCrash);
    CLog* self = this;
    g_currentLog.compare_exchange_strong(self, nullptr);
    Stop();
    try {
        // CloseFile rewrites the switch file under the folder lock, which throws runtime_error
        // when the folder can no longer be locked.
        CScopedLock lock(lock_);
        CloseFile();
    } catch (const std::runtime_error&) {
        // The folder can no longer be locked: the file is closed, the switch file left as is.
    }
}

CLogInterface& CLog::SetFolder(const std::string& folder)
{
    if (folder.empty()) return *this;
    CScopedLock lock(lock_);
    folder_ = folder;
    // Backslashes become slashes and a trailing slash is ensured, so every path below is folder_
    // followed by a bare name.
    std::replace(folder_.begin(), folder_.end(), '\\', '/');
    if (folder_.back() != '/') folder_ += '/';
    std::string walk = folder_;
    // Passed a copy, so folder_ keeps its normalized form whatever the call does with its
    // argument.
    OS_UTILS::MakeDirectories(walk);
    try {
        ReadSwitchFileLocked();
    } catch (const std::runtime_error&) {
        // A folder that cannot be opened: the writer thread meets it too and stops.
    }
    return *this;
}

CLogInterface& CLog::SetSizeLimitMB(uint64_t megabytes)
{
    CScopedLock lock(lock_);
    sizeLimitMB_ = megabytes;
    return *this;
}

LogEntry* CLog::ReserveEntry(uint64_t* siteGeneration)
{
    // The site's word already holds the current generation: Drain dropped this site as disabled
    // since the switch file last changed, so no slot is spent on it.
    if (siteGeneration && __atomic_load_n(siteGeneration, __ATOMIC_RELAXED) == generation_.load())
        return nullptr;
    while (true) {
        const int index = current_.load();
        Buffer& buffer = buffers_[index];
        // Counted in flight before the buffer is known to be current: a drain that switched
        // buffers meanwhile waits for this claim to settle, and a claim that lost the race
        // retries on the new buffer.
        buffer.inFlight.fetch_add(1);
        if (current_.load() != index) {
            buffer.inFlight.fetch_sub(1);
            continue;
        }
        LogEntry* slot = nullptr;
        int reserved = buffer.reserved.load();
        // On failure compare_exchange_weak reloads reserved, so the loop retries with the latest
        // count until it wins a slot or the buffer is full.
        while (reserved < kSlotsPerBuffer) {
            if (reserved == kWakeAtReserved) wake_.Set();
            if (buffer.reserved.compare_exchange_weak(reserved, reserved + 1)) {
                slot = &buffer.slots[reserved];
                break;
            }
        }
        buffer.inFlight.fetch_sub(1);
        // Null when the buffer is full: the entry is lost, not waited for.
        return slot;
    }
}

bool CLog::GetSourceState(const char* component, const char* kind, const char* function,
                          const char* file)
{
    CScopedLock lock(lock_);
    // try_emplace adds unknown names as Listed, so they appear in the next switch file written.
    const ESkip states[] = {components_.try_emplace(component, Listed).first->second,
                            kinds_.try_emplace(kind, Listed).first->second,
                            functions_.try_emplace(function, Listed).first->second,
                            files_.try_emplace(file, Listed).first->second};
    return std::all_of(std::begin(states), std::end(states), [](ESkip s) { return s == Listed; });
}

void CLog::FlushOnCrash()
{
    // Each Drain flips the current buffer, so two calls empty both: the one being filled and the
    // one filled before it.
    Drain(kCrashYieldsPerEntry);
    Drain(kCrashYieldsPerEntry);
}

void CLog::Run()
{
    SetThreadName("Logger");
    try {
        while (!stopping_.load()) {
            // wake_ resets itself; a timeout instead of a wake-up marks an idle period, which
            // refreshes the switch file.
            if (!wake_.Wait(kPeriodMs)) WriteSwitchFile();
            Drain(-1);
        }
        Drain(-1);
        Drain(-1);
    } catch (const std::runtime_error&) {
        // The log folder cannot be locked any more: logging ends for this run.
        stopping_ = true;
    }
}

void CLog::Stop()
{
    stopping_ = true;
    // With no thread, or on the writer's own thread, only the flag is set, since a thread cannot
    // join itself.
    if (!HasThread() || IsOwnThread()) return;
    wake_.Set();
    Join();
}

// maxYieldsPerEntry < 0: wait for every reserved entry to be completed.
void CLog::Drain(int maxYieldsPerEntry)
{
    if (draining_.exchange(true)) return;  // a crash flush during the writer's drain
    struct DrainingFlag {
        std::atomic<bool>& flag;
        ~DrainingFlag() { flag = false; }
    } draining{draining_};

    const int index = current_.load();
    // New claims go to the other buffer at once; producers already counted in flight are waited
    // out next.
    current_.store(1 - index);
    Buffer& buffer = buffers_[index];
    while (buffer.inFlight.load() > 0) sched_yield();
    const int reserved = buffer.reserved.load();
    // A slot is published once its line is non-zero; with a limit, a slot still unpublished after
    // that many yields is given up and skipped below.
    for (int i = 0; i < reserved; ++i)
        for (int yields = 0; buffer.slots[i].line.load() == 0; ++yields) {
            if (maxYieldsPerEntry >= 0 && yields >= maxYieldsPerEntry) break;
            sched_yield();
        }

    CScopedLock lock(lock_);
    bool wrote = false;
    for (int i = 0; i < reserved; ++i) {
        LogEntry& entry = buffer.slots[i];
        if (entry.line.load() == 0) continue;  // abandoned by a crashed producer
        if (IsDisabled(entry)) {
            // Stamping the site word makes ReserveEntry refuse that site until ReadSwitchFile
            // bumps the generation.
            if (entry.siteGeneration)
                __atomic_store_n(entry.siteGeneration, generation_.load(), __ATOMIC_RELAXED);
        } else if (WriteLine(FormatLine(entry))) {
            wrote = true;
        }
        // Each slot is emptied and its line reset to 0 before reserved is cleared, so a reused
        // slot starts out unpublished.
        entry.file.clear();
        entry.function.clear();
        entry.kind.clear();
        entry.component.clear();
        entry.message.clear();
        entry.siteGeneration = nullptr;
        entry.line.store(0);
    }
    // A drain that wrote nothing still reads the switch file, so outside edits take effect even
    // when every entry was dropped or none arrived.
    if (!wrote && !folder_.empty()) ReadSwitchFileLocked();
    lock.Release();
    // Cleared last, outside lock_; producers can claim this buffer's slots again once a later
    // drain flips back to it.
    buffer.reserved.store(0);
}

bool CLog::IsDisabled(const LogEntry& entry)
{
    const ESkip states[] = {kinds_.try_emplace(entry.kind, Listed).first->second,
                            files_.try_emplace(entry.file, Listed).first->second,
                            functions_.try_emplace(entry.function, Listed).first->second,
                            components_.try_emplace(entry.component, Listed).first->second};
    return std::any_of(std::begin(states), std::end(states), [](ESkip s) { return s == Disabled; });
}

std::string CLog::FormatLine(const LogEntry& entry) const
{
    // Nanoseconds since the logger started, cut to whole microseconds, then turned into seconds:
    // 2,500,000,000 ns becomes 2,500,000 us and then 2.5, which {:f} prints as 2.500000.
    const double seconds = double((entry.time - startTime_) / 1000) / 1000000.0;
    char middle[kMaxMiddleChars];
    // format_to_n reports the full length even when it stops at the buffer's end, and the min
    // below keeps only what fits. The thread id is printed as its low 32 bits in hex.
    const auto end = fmt::format_to_n(middle, sizeof(middle), "({}):\t{}\t{}\t{}\t0x{:X}\t{:f}\t",
                                      entry.line.load(), entry.function, entry.component,
                                      entry.kind, uint32_t(entry.thread), seconds);
    std::string line = entry.file;
    line.append(middle, std::min(end.size, sizeof(middle)));
    line += entry.message;
    line += '\n';
    return line;
}

bool CLog::WriteLine(std::string text)
{
    CScopedLock lock(lock_);
    // With no folder nothing is written, and the line counts as written.
    if (folder_.empty()) return true;
    if (file_ < 0) {
        // The size cleanup, the switch-file read and the file creation run together under the
        // folder lock, and only when a new file is about to start.
        OS_UTILS::ScopedFlock folderLock(folder_, true);
        RemoveOldFiles(folder_, sizeLimitMB_ * kBytesPerMB, "*.tsv");
        ReadSwitchFile();
        // A file that cannot be created is no file: the next line tries again.
        if (!OpenNewFile()) return false;
        // Each file starts with the column header.
        text.insert(0, kHeader);
    }
    const ssize_t n = write(file_, text.data(), text.size());
    if (n < 0) return false;
    written_ += uint64_t(n);
    // A file is closed once it passes half the size limit or 100 MiB. Example: with a 10 MB limit,
    // it closes after just over 5 MiB.
    if (written_ > sizeLimitMB_ * (kBytesPerMB / 2) || written_ > kMaxFileBytes) CloseFile();
    return true;
}

// Names carry the local time and its milliseconds; a name already taken, open or closed, gets
// a counter so that no earlier file is ever written over.
bool CLog::OpenNewFile()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[80];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H.%M.%S_", &local);
    const std::string base = stamp + std::to_string(now.tv_usec / 1000);
    for (int attempt = 0; attempt < kFileNameAttempts; ++attempt) {
        // Example: the base "stamp_123" gives "stamp_123.last.tsv", then "stamp_123-1.last.tsv" if
        // that name is taken.
        const std::string name =
            base + (attempt ? "-" + std::to_string(attempt) : std::string()) + ".last.tsv";
        // A finished file already has this name; O_EXCL would only see the ".last." form, so this
        // is checked separately.
        if (access((folder_ + FinalName(name)).c_str(), F_OK) == 0) continue;
        const int fd =
            open((folder_ + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
        if (fd >= 0) {
            file_ = fd;
            fileName_ = name;
            written_ = 0;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void CLog::CloseFile()
{
    if (file_ < 0) return;
    close(file_);
    file_ = -1;
    // Dropping ".last." marks the file as finished and gives it its final name.
    rename((folder_ + fileName_).c_str(), (folder_ + FinalName(fileName_)).c_str());
    written_ = 0;
    WriteSwitchFile();
}

void CLog::ReadSwitchFileLocked()
{
    CScopedLock lock(lock_);
    OS_UTILS::ScopedFlock folderLock(folder_, true);
    ReadSwitchFile();
}

void CLog::ReadSwitchFile()
{
    // Every caller holds lock_ and the folder lock.
    std::ifstream in(folder_ + kSwitchFile);
    if (!in) return;
    SourceTable read[4];
    int section = -1;
    for (std::string line; std::getline(in, line);) {
        // '#' lines are comments; Listed names are written with '#', so they read back as Listed.
        if (line.empty() || line[0] == '#') continue;
        // Each separator starts the next section: 0 kinds, 1 files, 2 functions, 3 components,
        // which is the order of the tables below.
        if (line[0] == '-') {
            ++section;
            continue;
        }
        if (section < 0 || section > 3) return;  // a stray line: the whole file is ignored
        if (line[0] == '$')
            read[section][line.substr(1)] = Marked;
        else
            read[section][line] = Disabled;
    }
    SourceTable* tables[4] = {&kinds_, &files_, &functions_, &components_};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        for (auto& [name, state] : *tables[i]) {
            const auto found = read[i].find(name);
            // A known name that the file no longer names goes back to Listed.
            const ESkip now = found == read[i].end() ? Listed : found->second;
            changed |= now != state;
            state = now;
        }
        // Names found only in the file are added; emplace reports true for each new one.
        for (const auto& [name, state] : read[i]) changed |= tables[i]->emplace(name, state).second;
    }
    // The new generation no longer matches any word stamped by Drain, so every dropped site logs
    // again.
    if (changed) generation_.fetch_add(1);
}

void CLog::WriteSwitchFile()
{
    CScopedLock lock(lock_);
    if (folder_.empty()) return;
    OS_UTILS::ScopedFlock folderLock(folder_, true);
    // Read first, so edits made to the file since the last write are merged rather than
    // overwritten.
    ReadSwitchFile();
    std::string text = kSwitchComments;
    for (const SourceTable* table : {&kinds_, &files_, &functions_, &components_}) {
        text += kSwitchSeparator;
        for (const auto& [name, state] : *table) {
            if (state == Listed) text += '#';
            if (state == Marked) text += '$';
            text += name;
            text += '\n';
        }
    }
    // Rewritten every period: a file that already holds the text is left alone, so an idle
    // logger neither wears the disk nor syncs it twice a second.
    const std::string path = folder_ + kSwitchFile;
    if (FileHolds(path, text)) return;
    // Replaced whole, so a reader or a crash never sees half a switch file.
    const int error = OS_UTILS::WriteFileWhole(path, text, kSwitchFileMode) ? 0 : errno;
    if (error != 0 && error != switchFileError_)
        LogToConsoleLoggers("VEXA", "WARNING", "WriteSwitchFile", "Utils/CLog.cpp", __LINE__,
                            "cannot write " + path + ": " + std::strerror(error));
    switchFileError_ = error;  // one warning per run of failures
}
