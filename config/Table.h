#pragma once
#include "config/Var.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Config {

class Number;
class CfgBool;
class String;
class Array;

// Named children in byte order of their names. A locked table neither creates a name nor
// changes the kind of a child through Get; values can always be set.
class Table : public Var, public IVarTable {
public:
    using ArrayInit = std::function<void(Array&)>;
    using TableInit = std::function<void(Table&)>;

    Table();
    ~Table() override;

    int32_t GetType() const override { return VarTable; }
    IVarTable* AsTable() override { return this; }
    const char* GetTypeName() const override { return "table"; }

    bool ForEach(ITableVisitor* visitor) override;
    // VarAny only looks up. Otherwise a missing name is created, a child of another kind
    // replaced by a new one (unless locked: null).
    IVar* Get(const char* name, int32_t type) override;
    Var* GetVar() override { return this; }

    void OnValueChanged(IVar* var) override;

    void SetLocked(bool locked) { locked_ = locked; }
    bool IsLocked() const { return locked_; }
    size_t GetChildCount() const { return children_.size(); }

    Var* GetOrCreate(const char* name, int32_t type, bool* existed = nullptr);
    bool RemoveVar(Var* var);
    // Hands the child to the caller, no longer listened to by this table; null when missing.
    std::unique_ptr<Var> RemoveName(const char* name);
    bool Rename(Var* var, const char* newName);
    bool Rename(const char* oldName, const char* newName);
    void Clear();
    void DestroyChildren();

    // Declarations: the default (or the initialiser) applies only to a child that was
    // created or re-typed. Null when the table is locked and refuses the name.
    CfgBool* AddBool(const char* name, bool defaultValue);
    String* AddString(const char* name, const std::wstring& defaultValue);
    Number* AddNumber(const char* name, int defaultValue);
    Number* AddNumber(const char* name, float defaultValue);
    Array* AddArray(const char* name, const ArrayInit& init = nullptr);
    Table* AddTable(const char* name, const TableInit& init = nullptr);

    // As the declarations, but the value is always stored.
    CfgBool* SetBool(const char* name, bool value);
    String* SetString(const char* name, const std::wstring& value);
    Number* SetNumber(const char* name, int value);
    Number* SetNumber(const char* name, float value);

private:
    using Children = std::map<std::string, std::unique_ptr<Var>>;

    Number* AddNumberWithDefault(const char* name, double defaultValue);
    Number* SetNumberTo(const char* name, double value);
    void Changed() { ForwardValueChanged(this); }

    Children children_;
    bool locked_ = false;
};

}  // namespace Config
