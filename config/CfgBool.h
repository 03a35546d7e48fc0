/*
 * Declares the boolean configuration variable, which is readable and writable through the IVarBool
 * view. SetValue returns the variable so writes can be chained. It starts out false.
 */
#pragma once
#include "config/Var.h"

namespace Config {

class CfgBool : public Var, public IVarBool {
public:
    CfgBool() = default;
    ~CfgBool() override = default;

    int32_t GetType() const override { return VarBool; }
    IVarBool* AsBool() override { return this; }
    const char* GetTypeName() const override { return "boolean"; }

    // Notifies every listener, also when the value is unchanged.
    void Set(bool value) override;
    bool Get() const override { return value_; }
    Var* GetVar() override { return this; }

    // Same effect as Set, but returns the variable for chaining.
    CfgBool& SetValue(bool value);

private:
    bool value_ = false;
};

}  // namespace Config
