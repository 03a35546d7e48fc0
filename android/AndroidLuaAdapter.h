#pragma once
// The Lua table "android": device options, the device list and the companion's install options
// for scripts, and the adapter that hands the connected device's option values and errors to
// the callbacks android.on_option and android.on_error. Main thread only.
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/Subscription.h"
#include "android/IDevice.h"

#include <lua.hpp>
#include <memory>

class SchemeHandlerAndroid;

// Follows the Android scheme's connection state: while connected it listens to the current
// device and keeps android.frequencies up to date. Lives in the Lua registry field "ANDROID".
class AndroidLuaAdapter final : public IConnectionStatusListener, public Android::IDeviceListener {
public:
    AndroidLuaAdapter(lua_State* L, SchemeHandlerAndroid* handler);
    ~AndroidLuaAdapter() override;
    AndroidLuaAdapter(const AndroidLuaAdapter&) = delete;
    AndroidLuaAdapter& operator=(const AndroidLuaAdapter&) = delete;

    void OnConnectionStateChanged() override;
    void OnStatusMessage(const std::wstring&, int) override {}
    void OnOptionValue(std::shared_ptr<Android::IDevice>, Android::DeviceOptions option,
                       int value) override;
    void OnError(std::shared_ptr<Android::IDevice>, const std::string& text) override;

    SchemeHandlerAndroid& Handler() { return *handler_; }
    // Listens to the device from now on (null: to none).
    void FollowDevice(Android::IDevice* device);
    void Subscribe();

private:
    lua_State* state_;
    SchemeHandlerAndroid* handler_;  // outlives the adapter
    std::unique_ptr<Subscription> statusSubscription_;
    std::unique_ptr<Android::Subscription> deviceSubscription_;
};

// Makes a new global table "android" (dropping an earlier one and its callbacks) and replaces
// the state's adapter by one on the handler; with null only the table is made and an earlier
// adapter destroyed (call so before the handler or the Lua state goes).
void RegisterAndroidLuaApi(lua_State* L, SchemeHandlerAndroid* handler);
