#pragma once
// Interfaces of the configuration tree: the common variable interface, the typed views, the
// listener and the visitors, and the attribute records handed to editors.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Config {

class Var;
class IVarNumber;
class IVarBool;
class IVarString;
class IVarArray;
class IVarTable;

// Type codes returned by IVar::GetType; VarAny serves only as a lookup argument.
enum VarType : int32_t {
    VarNumber = 0,
    VarBool = 1,
    VarString = 2,
    VarArray = 3,
    VarTable = 4,
    VarAny = 5,
};

class IVar {
public:
    virtual int32_t GetType() const = 0;
    virtual IVarNumber* AsNumber() = 0;
    virtual IVarBool* AsBool() = 0;
    virtual IVarString* AsString() = 0;
    virtual IVarArray* AsArray() = 0;
    virtual IVarTable* AsTable() = 0;
    virtual const wchar_t* GetDescription() const = 0;
    virtual ~IVar() = default;
    virtual const char* GetTypeName() const = 0;
};

class IConfVarListener {
public:
    virtual void OnValueChanged(IVar* var) = 0;
    virtual void OnAttributesChanged(IVar* var) = 0;
    virtual void OnVarDestroyed(IVar* var) = 0;
    virtual ~IConfVarListener() = default;
};

class ITableVisitor {
public:
    virtual bool Visit(IVar* var, const char* name) = 0;  // false stops the walk

protected:
    ~ITableVisitor() = default;
};

class IArrayVisitor {
public:
    virtual bool Visit(IVar* var, uint32_t index) = 0;  // false stops the walk

protected:
    ~IArrayVisitor() = default;
};

// The typed views. Each ends with GetVar, the variable behind the view.
class IVarNumber {
public:
    virtual double Get() const = 0;
    virtual void Set(double value) = 0;
    virtual Var* GetVar() = 0;

protected:
    ~IVarNumber() = default;
};

class IVarBool {
public:
    virtual void Set(bool value) = 0;
    virtual bool Get() const = 0;
    virtual Var* GetVar() = 0;

protected:
    ~IVarBool() = default;
};

class IVarString {
public:
    virtual const wchar_t* Get() const = 0;
    // Valid until the next GetUtf8 on the same variable or its destruction.
    virtual const char* GetUtf8() = 0;
    virtual void Set(const wchar_t* value) = 0;
    virtual Var* GetVar() = 0;

protected:
    ~IVarString() = default;
};

class IVarArray {
public:
    virtual void ForEach(IArrayVisitor* visitor) = 0;
    virtual bool Resize(uint32_t count, int32_t type) = 0;
    virtual uint32_t Count() const = 0;
    // The index must be below Count(); a different type code replaces the element.
    virtual IVar* Get(uint32_t index, int32_t type) = 0;
    virtual Var* GetVar() = 0;

protected:
    ~IVarArray() = default;
};

class IVarTable {
public:
    virtual bool ForEach(ITableVisitor* visitor) = 0;
    virtual IVar* Get(const char* name, int32_t type) = 0;
    virtual Var* GetVar() = 0;

protected:
    ~IVarTable() = default;
};

// Editor hints of a number setting; nothing in the tree interprets them.
struct VarAttributes {
    std::string kind;  // "float", "integer" or "color"
    std::vector<double> values;
    double minimum = 0.0;
    double maximum = 0.0;
};

struct StringAttributes {
    std::string kind;
    std::set<std::wstring> choices;
};

}  // namespace Config
