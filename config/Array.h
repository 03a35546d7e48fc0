/*
 * Declares the configuration array: a variable that owns its elements in a deque and is reachable
 * through the IVarArray view as well as the typed helpers. Typed getters such as NumberAt install
 * a default only when they have to create the element, while the SetXAt forms always write the
 * value.
 */
#pragma once
#include "config/Var.h"

#include <deque>
#include <memory>
#include <string>

namespace Config {

class Number;
class CfgBool;
class String;
class Table;

// Ordered elements, index 0 first. Indexes are not checked: callers keep them below Count().
class Array : public Var, public IVarArray {
public:
    Array();
    ~Array() override;

    int32_t GetType() const override { return VarArray; }
    IVarArray* AsArray() override { return this; }
    const char* GetTypeName() const override { return "array"; }

    void ForEach(IArrayVisitor* visitor) override;
    // New elements come from CreateVar(type); one notice when the count changes.
    bool Resize(uint32_t count, int32_t type) override;
    uint32_t Count() const override { return static_cast<uint32_t>(elements_.size()); }
    IVar* Get(uint32_t index, int32_t type) override;
    Var* GetVar() override { return this; }

    void OnValueChanged(IVar* var) override;

    // Returns the new element, which stays owned by the array.
    Var* Append(int32_t type);
    Var* PushFront(int32_t type);
    void PopFront();
    void PopBack();
    void RemoveAt(uint32_t index);

    // When existed is given, it reports whether the element already had the requested type.
    Var* GetAs(uint32_t index, int32_t type, bool* existed = nullptr);
    Number* NumberAt(uint32_t index, int defaultValue);
    Number* NumberAt(uint32_t index, float defaultValue);
    CfgBool* BoolAt(uint32_t index, bool defaultValue);
    String* StringAt(uint32_t index, const std::wstring& defaultValue);
    Number* SetNumberAt(uint32_t index, int value);
    Number* SetNumberAt(uint32_t index, float value);
    CfgBool* SetBoolAt(uint32_t index, bool value);
    String* SetStringAt(uint32_t index, const std::wstring& value);
    Array* ArrayAt(uint32_t index);
    Table* TableAt(uint32_t index);

private:
    Number* NumberAtWithDefault(uint32_t index, double defaultValue);
    Number* SetNumberAtTo(uint32_t index, double value);
    // Listeners receive the array itself as the changed variable.
    void Changed() { ForwardValueChanged(this); }

    // A deque lets PushFront and PopFront work at the front as cheaply as Append and PopBack at
    // the back.
    std::deque<std::unique_ptr<Var>> elements_;
};

}  // namespace Config
