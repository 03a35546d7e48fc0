#pragma once
// The application object as scripts see it, reached through the Lua registry entry "APP".

class IAppBase {
public:
    virtual ~IAppBase() = default;
    // Called after a reported script error: the console client ends its run by throwing the
    // catalogue exception; the desktop program carries on.
    virtual void ExitOnError() = 0;
    // The Lua global "quit".
    virtual void Quit() = 0;
};
