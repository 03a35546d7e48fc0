#pragma once
// One entry of a device's application list, with its launch, stop and analysis start.
#include "android/ListenableObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Android {

class IApplication;
class IDevice;

class IApplicationListener {
public:
    virtual void OnStarted(std::shared_ptr<IApplication>) {}
    virtual void OnStopped(std::shared_ptr<IApplication>) {}
    virtual void OnError(std::shared_ptr<IApplication>, const std::string& /*text*/) {}

protected:
    ~IApplicationListener() = default;
};

class IApplication : public virtual IListenableObject<IApplicationListener> {
public:
    virtual std::string GetLabel() = 0;
    virtual std::string GetCategory() = 0;
    virtual std::string GetComponent() = 0;
    virtual bool IsLauncher() = 0;
    virtual bool IsAnalyzable() = 0;
    virtual void Launch() = 0;
    // arguments: further activity-start arguments (UTF-8), null for none.
    virtual void StartForAnalysis(const char* arguments) = 0;
    virtual void Stop() = 0;
    virtual std::shared_ptr<IDevice> GetDevice() = 0;
    virtual const std::shared_ptr<std::vector<unsigned char>>& GetIcon() = 0;
    virtual ~IApplication() = default;
};

}  // namespace Android
