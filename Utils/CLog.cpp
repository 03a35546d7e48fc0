#include "Utils/CLog.h"

#include "Utils/CrashCallbacks.h"
#include "Utils/FileUtils.h"
#include "Utils/ScopedFlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <stdexcept>

namespace {

constexpr int kWakeAtReserved = 500;
constexpr int kPeriodMs = 500;
constexpr uint64_t kBytesPerMB = 1048576;
constexpr uint64_t kMaxFileBytes = 104857600;
constexpr size_t kMaxMiddleChars = 1023;
constexpr int kCrashYieldsPerEntry = 1000;
constexpr int kFileNameAttempts = 100;
constexpr const char* kHeader = "location\tfunction\tcomponent\tkind\tthread\ttimestamp\tmessage\n";
constexpr const char* kSwitchFile = "disabled.lgs";
constexpr const char* kSwitchSeparator = "----------\n";
constexpr const char* kSwitchComments =
    "#By default every source is not disabled, to disable it you need to uncomment the entrance\n"
    "#Please don't remove separators between sections\n";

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
    for (size_t at; (at = name.find(".last.")) != std::string::npos;) name.replace(at, 6, ".");
    return name;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Deletes the oldest files matching the pattern ("*.tsv") while their total is at or above the
// limit. Files of equal change time are all kept in the order, so every one can be deleted.
int64_t RemoveOldFiles(const std::string& folder, uint64_t limitBytes, const std::string& pattern)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return -1;
    const std::string suffix = pattern.substr(1);
    std::multimap<int64_t, std::pair<std::string, uint64_t>> byAge;
    uint64_t total = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (!EndsWith(name, suffix) || stat((folder + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        const int64_t changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        byAge.emplace(changed, std::make_pair(name, uint64_t(st.st_size)));
        total += uint64_t(st.st_size);
    }
    closedir(dir);
    for (auto it = byAge.begin(); total >= limitBytes && it != byAge.end(); ++it) {
        if (unlink((folder + it->second.first).c_str()) == 0) total -= it->second.second;
    }
    return int64_t(total);
}

// Replaces the file whole: a reader or a crash never sees half a switch file.
bool WriteFileWhole(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool ok = close(fd) == 0 && done == text.size() && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

CLog::CLog() : m_startTime(SystemTimeNs())
{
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
        CScopedLock lock(m_lock);
        CloseFile();
    } catch (const std::runtime_error&) {
        // The folder can no longer be locked: the file is closed, the switch file left as is.
    }
}

CLogInterface& CLog::SetFolder(const std::string& folder)
{
    if (folder.empty()) return *this;
    CScopedLock lock(m_lock);
    m_folder = folder;
    std::replace(m_folder.begin(), m_folder.end(), '\\', '/');
    if (m_folder.back() != '/') m_folder += '/';
    std::string walk = m_folder;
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
    CScopedLock lock(m_lock);
    m_sizeLimitMB = megabytes;
    return *this;
}

LogEntry* CLog::ReserveEntry(uint64_t* siteGeneration)
{
    if (siteGeneration &&
        __atomic_load_n(siteGeneration, __ATOMIC_RELAXED) == m_generation.load())
        return nullptr;
    while (true) {
        const int index = m_current.load();
        Buffer& buffer = m_buffers[index];
        // Counted in flight before the buffer is known to be current: a drain that switched
        // buffers meanwhile waits for this claim to settle, and a claim that lost the race
        // retries on the new buffer.
        buffer.inFlight.fetch_add(1);
        if (m_current.load() != index) {
            buffer.inFlight.fetch_sub(1);
            continue;
        }
        LogEntry* slot = nullptr;
        int reserved = buffer.reserved.load();
        while (reserved < kSlotsPerBuffer) {
            if (reserved == kWakeAtReserved) m_wake.Set();
            if (buffer.reserved.compare_exchange_weak(reserved, reserved + 1)) {
                slot = &buffer.slots[reserved];
                break;
            }
        }
        buffer.inFlight.fetch_sub(1);
        return slot;
    }
}

bool CLog::GetSourceState(const char* component, const char* kind, const char* function,
                          const char* file)
{
    CScopedLock lock(m_lock);
    const ESkip states[] = {m_components.try_emplace(component, Listed).first->second,
                            m_kinds.try_emplace(kind, Listed).first->second,
                            m_functions.try_emplace(function, Listed).first->second,
                            m_files.try_emplace(file, Listed).first->second};
    return std::all_of(std::begin(states), std::end(states), [](ESkip s) { return s == Listed; });
}

void CLog::FlushOnCrash()
{
    Drain(kCrashYieldsPerEntry);
    Drain(kCrashYieldsPerEntry);
}

void CLog::Run()
{
    SetThreadName("Logger");
    try {
        while (!m_stopping.load()) {
            if (!m_wake.Wait(kPeriodMs)) WriteSwitchFile();
            Drain(-1);
        }
        Drain(-1);
        Drain(-1);
    } catch (const std::runtime_error&) {
        // The log folder cannot be locked any more: logging ends for this run.
        m_stopping = true;
    }
}

void CLog::Stop()
{
    m_stopping = true;
    if (!HasThread() || IsOwnThread()) return;
    m_wake.Set();
    Join();
}

// maxYieldsPerEntry < 0: wait for every reserved entry to be completed.
void CLog::Drain(int maxYieldsPerEntry)
{
    if (m_draining.exchange(true)) return;  // a crash flush during the writer's drain
    struct DrainingFlag {
        std::atomic<bool>& flag;
        ~DrainingFlag() { flag = false; }
    } draining{m_draining};

    const int index = m_current.load();
    m_current.store(1 - index);
    Buffer& buffer = m_buffers[index];
    while (buffer.inFlight.load() > 0) sched_yield();
    const int reserved = buffer.reserved.load();
    for (int i = 0; i < reserved; ++i)
        for (int yields = 0; buffer.slots[i].line.load() == 0; ++yields) {
            if (maxYieldsPerEntry >= 0 && yields >= maxYieldsPerEntry) break;
            sched_yield();
        }

    CScopedLock lock(m_lock);
    bool wrote = false;
    for (int i = 0; i < reserved; ++i) {
        LogEntry& entry = buffer.slots[i];
        if (entry.line.load() == 0) continue;  // abandoned by a crashed producer
        if (IsDisabled(entry)) {
            if (entry.siteGeneration)
                __atomic_store_n(entry.siteGeneration, m_generation.load(), __ATOMIC_RELAXED);
        } else if (WriteLine(FormatLine(entry))) {
            wrote = true;
        }
        entry.file.clear();
        entry.function.clear();
        entry.kind.clear();
        entry.component.clear();
        entry.message.clear();
        entry.siteGeneration = nullptr;
        entry.line.store(0);
    }
    if (!wrote && !m_folder.empty()) ReadSwitchFileLocked();
    lock.Release();
    buffer.reserved.store(0);
}

bool CLog::IsDisabled(const LogEntry& entry)
{
    const ESkip states[] = {m_kinds.try_emplace(entry.kind, Listed).first->second,
                            m_files.try_emplace(entry.file, Listed).first->second,
                            m_functions.try_emplace(entry.function, Listed).first->second,
                            m_components.try_emplace(entry.component, Listed).first->second};
    return std::any_of(std::begin(states), std::end(states), [](ESkip s) { return s == Disabled; });
}

std::string CLog::FormatLine(const LogEntry& entry) const
{
    const double seconds = double((entry.time - m_startTime) / 1000) / 1000000.0;
    char middle[kMaxMiddleChars];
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
    CScopedLock lock(m_lock);
    if (m_folder.empty()) return true;
    if (m_file < 0) {
        OS_UTILS::ScopedFlock folderLock(m_folder, true);
        RemoveOldFiles(m_folder, m_sizeLimitMB * kBytesPerMB, "*.tsv");
        ReadSwitchFile();
        // A file that cannot be created is no file: the next line tries again.
        if (!OpenNewFile()) return false;
        text.insert(0, kHeader);
    }
    const ssize_t n = write(m_file, text.data(), text.size());
    if (n < 0) return false;
    m_written += uint64_t(n);
    if (m_written > m_sizeLimitMB * (kBytesPerMB / 2) || m_written > kMaxFileBytes) CloseFile();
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
        const std::string name =
            base + (attempt ? "-" + std::to_string(attempt) : std::string()) + ".last.tsv";
        if (access((m_folder + FinalName(name)).c_str(), F_OK) == 0) continue;
        const int fd = open((m_folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
        if (fd >= 0) {
            m_file = fd;
            m_fileName = name;
            m_written = 0;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void CLog::CloseFile()
{
    if (m_file < 0) return;
    close(m_file);
    m_file = -1;
    rename((m_folder + m_fileName).c_str(), (m_folder + FinalName(m_fileName)).c_str());
    m_written = 0;
    WriteSwitchFile();
}

void CLog::ReadSwitchFileLocked()
{
    CScopedLock lock(m_lock);
    OS_UTILS::ScopedFlock folderLock(m_folder, true);
    ReadSwitchFile();
}

void CLog::ReadSwitchFile()
{
    std::ifstream in(m_folder + kSwitchFile);
    if (!in) return;
    SourceTable read[4];
    int section = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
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
    SourceTable* tables[4] = {&m_kinds, &m_files, &m_functions, &m_components};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        for (auto& [name, state] : *tables[i]) {
            const auto found = read[i].find(name);
            const ESkip now = found == read[i].end() ? Listed : found->second;
            changed |= now != state;
            state = now;
        }
        for (const auto& [name, state] : read[i]) changed |= tables[i]->emplace(name, state).second;
    }
    if (changed) m_generation.fetch_add(1);
}

void CLog::WriteSwitchFile()
{
    CScopedLock lock(m_lock);
    if (m_folder.empty()) return;
    OS_UTILS::ScopedFlock folderLock(m_folder, true);
    ReadSwitchFile();
    std::string text = kSwitchComments;
    for (const SourceTable* table : {&m_kinds, &m_files, &m_functions, &m_components}) {
        text += kSwitchSeparator;
        for (const auto& [name, state] : *table) {
            if (state == Listed) text += '#';
            if (state == Marked) text += '$';
            text += name;
            text += '\n';
        }
    }
    WriteFileWhole(m_folder + kSwitchFile, text);
}
