/*
 * Implements the listener bookkeeping shared by every configuration variable: each Var maps
 * listeners to a deep flag, delivers value and attribute changes through Notify and tells each
 * listener when it is destroyed. A change of the variable itself reaches all listeners, a change
 * passed up from a child only deep ones. CreateVar builds a variable of a given kind.
 */
#include "config/Var.h"

#include "config/Array.h"
#include "config/CfgBool.h"
#include "config/Number.h"
#include "config/String.h"
#include "config/Table.h"

#include <stdexcept>

namespace Config {

Var::~Var()
{
    // Walked by key over the live map, so a listener may unsubscribe itself or others.
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        IConfVarListener* listener = it->first;
        // A Var listener answers by unsubscribing itself through OnVarDestroyed.
        listener->OnVarDestroyed(this);
        it = listeners_.upper_bound(listener);
    }
}

template <class Call> void Var::Notify(bool deepOnly, Call call)
{
    // Resuming after the current key lets a listener unsubscribe itself during delivery.
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        IConfVarListener* listener = it->first;
        if (!deepOnly || it->second) call(listener);
        it = listeners_.upper_bound(listener);
    }
}

// A Var ignores value changes it hears; Table declares its own handler.
void Var::OnValueChanged(IVar*) {}

void Var::OnAttributesChanged(IVar* var)
{
    // An attribute change heard from a child is passed on to this variable's deep listeners.
    ForwardAttributesChanged(var);
}

void Var::OnVarDestroyed(IVar* var)
{
    ToVar(var)->Unsubscribe(this);
}

void Var::SetDescription(const wchar_t* text)
{
    if (!text) throw std::logic_error("null description");
    description_ = text;
}

void Var::Subscribe(IConfVarListener* listener, bool deep)
{
    listeners_.emplace(listener, deep);
}

void Var::Unsubscribe(IConfVarListener* listener)
{
    listeners_.erase(listener);
}

bool Var::IsSubscribed(IConfVarListener* listener) const
{
    return listeners_.count(listener) != 0;
}

void Var::ForwardValueChanged(IVar* origin)
{
    // Origin other than this means the change came up from a child, so only deep listeners hear
    // it.
    Notify(!IsSelf(origin), [origin](IConfVarListener* l) { l->OnValueChanged(origin); });
}

void Var::ForwardAttributesChanged(IVar* origin)
{
    Notify(!IsSelf(origin), [origin](IConfVarListener* l) { l->OnAttributesChanged(origin); });
}

std::unique_ptr<Var> CreateVar(int32_t type)
{
    switch (type) {
    case VarBool:
        return std::make_unique<CfgBool>();
    case VarString:
        return std::make_unique<String>();
    case VarArray:
        return std::make_unique<Array>();
    case VarTable:
        return std::make_unique<Table>();
    default:
        return std::make_unique<Number>();
    }
}

}  // namespace Config
