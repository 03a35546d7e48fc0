/*
 * Creates the process-wide logger on first use: a CLog obtained from the singleton registry and
 * started, or a CDummyLog when the registry offers no factory or the factory returns nothing.
 * ConfigureLog then points it at a folder under the data directory.
 */
#include "Utils/CLogInterface.h"

#include "Utils/CLog.h"
#include "Utils/Environment.h"
#include "Utils/SingletonRegistry.h"

#include <mutex>

namespace {

CLogInterface* g_logger = nullptr;
std::once_flag g_loggerOnce;

void* CreateLog()
{
    auto* log = new CLog;
    log->Start();
    return log;
}

void DestroyLog(void* object)
{
    delete static_cast<CLog*>(object);
}

void InitLogInstance()
{
    // call_once makes concurrent first calls share one creation.
    std::call_once(g_loggerOnce, [] {
        void* found = nullptr;
        if (StaticSingletonFactoryFn factory = FindStaticSingletonFactory())
            found = factory("4CLog", CreateLog, DestroyLog);
        if (found)
            g_logger = static_cast<CLog*>(found);
        else
            g_logger = new CDummyLog;  // lives as long as the process
    });
}

}  // namespace

CLogInterface& CLogInterface::GetInstance()
{
    InitLogInstance();
    return *g_logger;
}

void ConfigureLog(const std::string& name, uint64_t sizeLimitMB)
{
    std::string folder = "Logs";
    OS_UTILS::MakeOutputName(folder, false, "", OS_UTILS::GetDataDir());
    folder += "/" + name;
    CLogInterface::GetInstance().SetFolder(folder).SetSizeLimitMB(sizeLimitMB);
}
