/*
 * Application can be reached only through Create, as a shared IApplication, so that GetRef can
 * give listeners shared references and give completions weak ones. Its getters return copies of
 * record fields taken at construction. IsAnalyzable is true for both the Analyzable and
 * SystemViewEntry states. Step, OnStep and the two stage handlers carry out the staged chains,
 * with Action choosing the handler.
 */
#pragma once
// One entry of a device's application list. Its actions are chains of device operations
// queued under the application as owner; destroying it drops them silently.
#include "android/ADBConnection.h"
#include "android/IApplication.h"
#include "android/IDevice.h"
#include "android/RefCountedObject.h"

#include <memory>
#include <string>

namespace Android {

class Device;

class Application final : public IApplication,
                          public ListenableObject<IApplicationListener>,
                          public RefCountedObject<IApplication> {
public:
    static std::shared_ptr<IApplication> Create(std::shared_ptr<IDevice> device,
                                                const ApplicationRecord& record);
    ~Application() override;

    std::string GetLabel() override { return label_; }
    std::string GetCategory() override { return category_; }
    std::string GetComponent() override { return component_; }
    bool IsLauncher() override { return launcher_; }
    bool IsAnalyzable() override { return analyzableState_ != NotAnalyzable; }
    void Launch() override;
    void StartForAnalysis(const char* arguments) override;
    void Stop() override;
    std::shared_ptr<IDevice> GetDevice() override { return device_; }
    // Returns a reference to the member, valid while this application lives.
    const std::shared_ptr<std::vector<unsigned char>>& GetIcon() override { return icon_; }

private:
    Application(std::shared_ptr<IDevice> device, const ApplicationRecord& record);

    // Decides in OnStep whether success only announces (Launch, Stop) or advances a stage chain
    // (Analysis, SystemView).
    enum class Action { Launch, Stop, Analysis, SystemView };
    // A completion that runs the action's step for the stage, unless the application is gone.
    Completion Step(Action action, int stage, const std::string& arguments);
    void OnStep(Action action, OpStatus status, const std::string& text,
                const std::string& arguments, int stage);
    void OnStartStage(OpStatus status, const std::string& text, const std::string& arguments,
                      int stage);
    void OnSystemViewStage(OpStatus status, const std::string& text, const std::string& arguments,
                           int stage);
    void Announce(void (IApplicationListener::*op)(std::shared_ptr<IApplication>));
    void AnnounceError(const std::string& text);
    Device& device();

    // Shared ownership keeps the device alive as long as the application.
    std::shared_ptr<IDevice> device_;
    std::string component_;
    std::string label_;
    std::string category_;
    // Compared with Analyzable, SystemViewEntry and NotAnalyzable.
    uint32_t analyzableState_;
    // Checked against X86..Arm64 in StartForAnalysis before OnStartStage casts it to
    // ApplicationCpuAbi.
    uint32_t abi_;
    std::shared_ptr<std::vector<unsigned char>> icon_;
    bool launcher_;
};

}  // namespace Android
