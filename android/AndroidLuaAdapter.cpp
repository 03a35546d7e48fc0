/*
 * Exposes the connected Android device to Lua scripts through a global table of C functions, and
 * feeds device events back into Lua. The script-facing functions find the AndroidLuaAdapter stored
 * in the registry, reach the device through its scheme handler, and make their host calls inside
 * LuaCallHost. In the other direction, the adapter's listener methods push a trampoline
 * (OnConnection, CallOnOption or CallOnError) with the adapter as light userdata and hand it to
 * LuaDispatch. RegisterAndroidLuaApi builds the table and replaces the adapter.
 */
#include "android/AndroidLuaAdapter.h"

#include "android/SchemeHandlerAndroid.h"
#include "config/LuaPendingException.h"
#include "server/LuaDispatch.h"
#include "server/LuaRegistry.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Registry key of the adapter. CheckAdapter reads it, and RegisterAndroidLuaApi replaces the
// object stored under it.
constexpr const char* kRegistryField = "ANDROID";

// Indexed by the DeviceOptions value that OnOptionValue pushes. CallOnOption sends any index
// outside the array to entry 0, so scripts see "unknown" instead of a read past the end.
const char* const kOptionNames[Android::kDeviceOptionCount] = {"unknown", "vsync", "usb_charging",
                                                               "frequency_min", "frequency_max"};

// One word accepted by android.set_install_options, and the bit it ORs into the install mask.
struct InstallWord {
    const char* word;
    int bit;
};
// 0x08 is never set by a word.
constexpr InstallWord kInstallWords[] = {{"CCC", 0x01},   {"Overrides", 0x02}, {"Capture", 0x04},
                                         {"Pause", 0x10}, {"Trace", 0x20},     {"QELT", 0x40}};

// The settings that mirror the install options (no setting mirrors 0x40).
struct InstallSetting {
    const char* key;
    int bit;  // 0: always false
};
// SetInstallOptions writes every key on each call, so words left out of a call set their settings
// to false. For example, set_install_options("CCC") leaves only install_ccc true.
constexpr InstallSetting kInstallSettings[] = {
    {"install_ccc", 0x01},     {"install_overrides", 0x02}, {"install_capture", 0x04},
    {"install_multiframe", 0}, {"install_pause", 0x10},     {"install_tracing", 0x20}};

// Lua C functions raise errors with longjmp: no C++ object with a destructor may be alive
// where they can raise, so the checks hand out borrowed pointers only.

AndroidLuaAdapter* CheckAdapter(lua_State* L)
{
    // Null after RegisterAndroidLuaApi ran with a null handler. The android table then exists, but
    // every function that needs the adapter raises.
    auto* adapter = LuaRegistryPointer<AndroidLuaAdapter>(L, kRegistryField);
    if (!adapter) luaL_error(L, "Android API is not initialized");
    return adapter;
}

// The scheme handler keeps its current device alive for the whole call.
Android::IDevice* CheckDevice(lua_State* L)
{
    SchemeHandlerAndroid& handler = CheckAdapter(L)->Handler();
    Android::IDevice* device = handler.GetDevice().get();
    // luaL_error does not return, so callers only ever get a non-null device.
    if (!device) luaL_error(L, "No Android device connected.");
    return device;
}

void CheckArgumentCount(lua_State* L, int expected)
{
    const int count = lua_gettop(L);
    // Extra arguments are refused too: set_vsync(true, 1) raises "1 parameter expected; got 2".
    if (count != expected) luaL_error(L, "%d parameter expected; got %d", expected, count);
}

// A number counts by its integer value (none: false); anything else by Lua truth.
bool ToSwitch(lua_State* L, int index)
{
    // Examples: 1 and 2 give true; 0 and 0.5 give false; the string "0" gives true, because
    // strings are always truthy in Lua; nil and false give false.
    if (lua_type(L, index) != LUA_TNUMBER) return lua_toboolean(L, index) != 0;
    int isInteger = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isInteger);
    return isInteger && value != 0;
}

int SetVsync(lua_State* L)
{
    CheckArgumentCount(L, 1);
    Android::IDevice* device = CheckDevice(L);
    const bool on = ToSwitch(L, 1);
    LuaCallHost(L, [&] { device->SetVsync(on, true); });
    return 0;
}

int GetVsync(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    bool on = false;
    LuaCallHost(L, [&] { on = device->GetVsync(); });
    lua_pushboolean(L, on);
    return 1;
}

int GetVsyncAsync(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    // Only asks the device to read the value and returns nothing to the script. OnOptionValue is
    // the path by which reported option values reach android.on_option.
    LuaCallHost(L, [&] { device->ReadVsync(); });
    return 0;
}

int GetVsyncEnabled(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    bool available = false;
    LuaCallHost(L, [&] { available = device->IsVsyncAvailable(); });
    lua_pushboolean(L, available);
    return 1;
}

int SetUsbCharging(lua_State* L)
{
    CheckArgumentCount(L, 1);
    Android::IDevice* device = CheckDevice(L);
    const bool on = ToSwitch(L, 1);
    LuaCallHost(L, [&] { device->SetUsbCharging(on, true); });
    return 0;
}

int GetUsbCharging(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    bool on = false;
    LuaCallHost(L, [&] { on = device->GetUsbCharging(); });
    lua_pushboolean(L, on);
    return 1;
}

int GetUsbChargingAsync(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    LuaCallHost(L, [&] { device->ReadUsbCharging(); });
    return 0;
}

int GetUsbChargingEnabled(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    bool available = false;
    LuaCallHost(L, [&] { available = device->IsUsbChargingAvailable(); });
    lua_pushboolean(L, available);
    return 1;
}

int SetFrequencyStep(lua_State* L)
{
    CheckArgumentCount(L, 2);
    Android::IDevice* device = CheckDevice(L);
    // luaL_checkinteger raises for values without an exact integer form, such as 1.5 or "x". A
    // negative step is cast to unsigned, so -1 arrives as 4294967295 where unsigned is 32 bits.
    const lua_Integer minIndex = luaL_checkinteger(L, 1);
    const lua_Integer maxIndex = luaL_checkinteger(L, 2);
    // Out-of-range steps are refused by the device against its step list.
    LuaCallHost(L, [&] {
        device->SetFrequencyStep(static_cast<unsigned>(minIndex), static_cast<unsigned>(maxIndex),
                                 true);
    });
    return 0;
}

int GetFrequencyStep(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    int minIndex = 0, maxIndex = 0;
    LuaCallHost(L, [&] { device->GetFrequencyStep(minIndex, maxIndex); });
    // lua_pushnumber makes float values in Lua 5.3 and later, which lua_getglobal returning a type
    // implies, so a step of 2 prints as 2.0.
    lua_pushnumber(L, static_cast<lua_Number>(minIndex));
    lua_pushnumber(L, static_cast<lua_Number>(maxIndex));
    return 2;
}

int GetFrequencyStepAsync(lua_State* L)
{
    Android::IDevice* device = CheckDevice(L);
    LuaCallHost(L, [&] { device->ReadFrequencyStep(); });
    return 0;
}

int GetDeviceList(lua_State* L)
{
    SchemeHandlerAndroid& handler = CheckAdapter(L)->Handler();
    std::vector<std::string> serials;
    LuaCallHost(L, [&] {
        std::shared_ptr<Android::IDeviceManager> manager = handler.GetDeviceManager();
        // With no device manager the loop is skipped, and the script gets an empty table.
        if (!manager) return;
        // The refresh only queues a listing: the devices are those known before the call.
        manager->RefreshDevices();
        std::shared_ptr<Android::IDeviceEnumeration> devices = manager->GetDevices();
        for (int i = 0; i < devices->GetCount(); ++i)
            serials.push_back(devices->GetItem(i)->GetSerial());
    });
    lua_createtable(L, static_cast<int>(serials.size()), 0);
    for (size_t i = 0; i < serials.size(); ++i) {
        lua_pushlstring(L, serials[i].data(), serials[i].size());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int SetInstallOptions(lua_State* L)
{
    SchemeHandlerAndroid& handler = CheckAdapter(L)->Handler();
    int mask = 0;
    // Each argument must be a string: a number is refused, not converted. A word matching no entry
    // raises. Example: ("CCC", "Pause") gives 0x01 | 0x10 = 0x11; no arguments give 0, clearing
    // every option; a repeated word changes nothing.
    for (int i = 1, count = lua_gettop(L); i <= count; ++i) {
        luaL_checktype(L, i, LUA_TSTRING);
        const char* word = lua_tostring(L, i);
        int bit = 0;
        for (const InstallWord& entry : kInstallWords)
            if (std::strcmp(word, entry.word) == 0) bit = entry.bit;
        if (!bit) return luaL_error(L, "Unknown install option %s", word);
        mask |= bit;
    }
    // The short circuit skips lua_getfield when cfg is nil. The values pushed here stay on the
    // stack until the function returns.
    if (lua_getglobal(L, "cfg") != LUA_TNIL && lua_getfield(L, -1, "android") != LUA_TNIL) {
        for (const InstallSetting& setting : kInstallSettings) {
            lua_pushboolean(L, (mask & setting.bit) != 0);
            lua_setfield(L, -2, setting.key);
        }
    }
    LuaCallHost(L, [&] {
        std::shared_ptr<Android::IDeviceManager> manager = handler.GetDeviceManager();
        // The mask has already reached cfg.android above even when no manager exists; only the
        // device manager update is skipped.
        if (manager) manager->SetInstallOptions(mask);
    });
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"set_vsync", SetVsync},
    {"get_vsync", GetVsync},
    {"get_vsync_async", GetVsyncAsync},
    {"get_vsync_enabled", GetVsyncEnabled},
    {"set_usbcharging", SetUsbCharging},
    {"get_usbcharging", GetUsbCharging},
    {"get_usbcharging_async", GetUsbChargingAsync},
    {"get_usbcharging_enabled", GetUsbChargingEnabled},
    {"set_frequencystep", SetFrequencyStep},
    {"get_frequencystep", GetFrequencyStep},
    {"get_frequencystep_async", GetFrequencyStepAsync},
    {"get_devicelist", GetDeviceList},
    {"set_install_options", SetInstallOptions},
};

AndroidLuaAdapter& AdapterArgument(lua_State* L)
{
    // Each trampoline gets the adapter as light userdata at index 1, pushed there by Dispatch.
    return *static_cast<AndroidLuaAdapter*>(lua_touserdata(L, 1));
}

// luaT_android_on_connection(adapter)
int OnConnection(lua_State* L)
{
    AndroidLuaAdapter& adapter = AdapterArgument(L);
    SchemeHandlerAndroid& handler = adapter.Handler();
    ConnectionState state = CONNECTION_DISCONNECTED;
    LuaCallHost(L, [&] { state = handler.GetState(); });
    // Disconnected drops the device subscription. Any other state than connected, or connected
    // without a device, leaves the current subscription as it is.
    if (state == CONNECTION_DISCONNECTED) {
        adapter.FollowDevice(nullptr);
        return 0;
    }
    Android::IDevice* device = handler.GetDevice().get();
    if (state != CONNECTION_CONNECTED || !device) return 0;
    int count = 0;
    LuaCallHost(L, [&] { count = device->GetFrequencyCount(); });
    // Keys run 0..count-1, the indices passed to GetFrequency. For example, three frequencies give
    // keys 0, 1 and 2, so # reports 2 and ipairs skips key 0. The hash part is presized because
    // key 0 never goes in the array part.
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        int frequency = 0;
        LuaCallHost(L, [&] { frequency = device->GetFrequency(static_cast<unsigned>(i)); });
        lua_pushinteger(L, frequency);
        lua_rawseti(L, -2, i);  // from 0
    }
    lua_getglobal(L, "android");
    // The stack holds the table, then android. lua_insert moves android below the table, so
    // lua_setfield stores the table as android.frequencies and pops it.
    lua_insert(L, -2);
    lua_setfield(L, -2, "frequencies");
    // Comes after the table is stored, so an error raised while building it leaves the earlier
    // subscription in place.
    LuaCallHost(L, [&] { adapter.FollowDevice(device); });
    return 0;
}

// luaT_android_call_on_option(adapter, option index, value)
int CallOnOption(lua_State* L)
{
    // lua_tointeger gives 0 for a value it cannot convert, which selects "unknown".
    const lua_Integer index = lua_tointeger(L, 2);
    const lua_Integer value = lua_tointeger(L, 3);
    const char* name = index >= 0 && index < static_cast<lua_Integer>(Android::kDeviceOptionCount)
                           ? kOptionNames[index]
                           : kOptionNames[0];
    lua_getglobal(L, "android");
    // A script callback gets (name, value). Without one, the event is printed as: Android device
    // option <name> -> <value>.
    if (lua_getfield(L, -1, "on_option") != LUA_TNIL) {
        lua_pushstring(L, name);
        lua_pushinteger(L, value);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_getglobal(L, "print");
    lua_pushliteral(L, "Android device option");
    lua_pushstring(L, name);
    lua_pushliteral(L, "->");
    lua_pushinteger(L, value);
    lua_call(L, 4, 0);
    return 0;
}

// luaT_android_call_on_error(adapter [, text])
int CallOnError(lua_State* L)
{
    // Pads or trims the stack to two slots, so a call without text passes nil to android.on_error.
    lua_settop(L, 2);
    lua_getglobal(L, "android");
    // Without an on_error callback the error is dropped, unlike options, which fall back to print.
    if (lua_getfield(L, -1, "on_error") == LUA_TNIL) return 0;
    lua_pushvalue(L, 2);
    lua_call(L, 1, 0);
    return 0;
}

// Pushes the trampoline and its first argument. The count later given to LuaDispatch includes the
// adapter: 1 for OnConnection, 3 for CallOnOption, 2 for CallOnError.
void Dispatch(lua_State* L, lua_CFunction function, AndroidLuaAdapter* adapter)
{
    lua_pushcfunction(L, function);
    lua_pushlightuserdata(L, adapter);
}

}  // namespace

AndroidLuaAdapter::AndroidLuaAdapter(lua_State* L, SchemeHandlerAndroid* handler)
    : state_(L),
      handler_(handler)
{
}

AndroidLuaAdapter::~AndroidLuaAdapter()
{
    // Ends the device subscription before the status one, the same order that member destruction
    // would give.
    deviceSubscription_.reset();
    statusSubscription_.reset();
}

void AndroidLuaAdapter::Subscribe()
{
    // RegisterAndroidLuaApi calls this only after the adapter is stored in the registry.
    statusSubscription_ = handler_->AddStatusListener(this);
}

void AndroidLuaAdapter::FollowDevice(Android::IDevice* device)
{
    // Reset first, so following the same device again replaces the old subscription instead of
    // adding a second one.
    deviceSubscription_.reset();
    if (device) deviceSubscription_ = device->Subscribe(this);
}

void AndroidLuaAdapter::OnConnectionStateChanged()
{
    Dispatch(state_, OnConnection, this);
    LuaDispatch(state_, 1);
}

void AndroidLuaAdapter::OnOptionValue(std::shared_ptr<Android::IDevice>,
                                      Android::DeviceOptions option, int value)
{
    Dispatch(state_, CallOnOption, this);
    // The enum goes to Lua as its integer value, and CallOnOption turns it back into a name.
    lua_pushinteger(state_, static_cast<lua_Integer>(option));
    lua_pushinteger(state_, value);
    LuaDispatch(state_, 3);
}

void AndroidLuaAdapter::OnError(std::shared_ptr<Android::IDevice>, const std::string& text)
{
    Dispatch(state_, CallOnError, this);
    // Pushed with its length, so bytes after an embedded zero also reach the callback.
    lua_pushlstring(state_, text.data(), text.size());
    LuaDispatch(state_, 2);
}

void RegisterAndroidLuaApi(lua_State* L, SchemeHandlerAndroid* handler)
{
    lua_createtable(L, 0, static_cast<int>(std::size(kFunctions)));
    for (const luaL_Reg& entry : kFunctions) {
        lua_pushcfunction(L, entry.func);
        lua_setfield(L, -2, entry.name);
    }
    lua_setglobal(L, "android");

    // The earlier adapter, if any, is taken out of the registry and destroyed before the handler
    // check, which ends its subscriptions. A null handler therefore leaves no adapter.
    LuaTakeRegistryObject<AndroidLuaAdapter>(L, kRegistryField).reset();
    if (!handler) return;

    // Registered before the first run, so that a failure thrown out of it still leaves the
    // adapter where the next call destroys it.
    auto owned = std::make_unique<AndroidLuaAdapter>(L, handler);
    AndroidLuaAdapter* adapter = owned.get();
    LuaPutRegistryObject(L, kRegistryField, std::move(owned));
    adapter->Subscribe();
    adapter->OnConnectionStateChanged();  // picks up a connection that exists already
}
