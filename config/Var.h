#pragma once
// The common base of the five kinds of configuration variable. Every variable is also a
// listener, so that containers can follow their children.
#include "config/IVar.h"

#include <map>
#include <memory>
#include <string>

namespace Config {

class Var : public IVar, public IConfVarListener {
public:
    Var() = default;
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;

    IVarNumber* AsNumber() override { return nullptr; }
    IVarBool* AsBool() override { return nullptr; }
    IVarString* AsString() override { return nullptr; }
    IVarArray* AsArray() override { return nullptr; }
    IVarTable* AsTable() override { return nullptr; }
    const wchar_t* GetDescription() const override { return description_.c_str(); }
    ~Var() override;
    const char* GetTypeName() const override { return "nil"; }

    void OnValueChanged(IVar* var) override;
    void OnAttributesChanged(IVar* var) override;
    void OnVarDestroyed(IVar* var) override;

    void SetDescription(const wchar_t* text);
    // A listener already present keeps its first deep flag.
    void Subscribe(IConfVarListener* listener, bool deep = false);
    void Unsubscribe(IConfVarListener* listener);
    bool IsSubscribed(IConfVarListener* listener) const;

    // Every listener hears a change of the variable itself; only deep ones a child's change.
    void ForwardValueChanged(IVar* origin);
    void ForwardAttributesChanged(IVar* origin);

protected:
    bool IsSelf(const IVar* var) const { return var == static_cast<const IVar*>(this); }

private:
    template <class Call> void Notify(bool deepOnly, Call call);

    std::wstring description_;
    std::map<IConfVarListener*, bool> listeners_;  // listener -> deep
};

// A new variable of the kind the type code names; unknown codes (0, 5 and others) give a
// Number. Containers start subscribed to themselves.
std::unique_ptr<Var> CreateVar(int32_t type);

// The variable behind a view; every IVar of the tree is a Var.
inline Var* ToVar(IVar* var)
{
    return static_cast<Var*>(var);
}

}  // namespace Config
