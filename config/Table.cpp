/*
 * Table owns named child variables in children_. Get is the central lookup: VarAny only finds a
 * child, while a concrete type finds it or, when the table is unlocked, creates or replaces it; a
 * locked table yields null instead. Each child is subscribed to as it is created, value notices
 * from children are forwarded upward, and structural edits call Changed. The Add helpers apply
 * their default only to a child they just created, while the Set helpers always write.
 */
#include "config/Table.h"

#include "config/Array.h"
#include "config/CfgBool.h"
#include "config/Number.h"
#include "config/String.h"

#include <stdexcept>
#include <utility>

namespace Config {

namespace {

const char* CheckedName(const char* name)
{
    if (!name) throw std::logic_error("null variable name");
    return name;
}

}  // namespace

Table::Table()
{
    // The table listens to itself as well; OnValueChanged drops those self notices through IsSelf.
    Subscribe(this, false);
}

Table::~Table()
{
    Unsubscribe(this);
    DestroyChildren();
}

bool Table::ForEach(ITableVisitor* visitor)
{
    for (auto& [name, var] : children_) {
        // Iteration stops at the first visitor that returns false, and that false is reported.
        if (!visitor->Visit(var.get(), name.c_str())) return false;
    }
    return true;
}

IVar* Table::Get(const char* name, int32_t type)
{
    // A null name throws std::logic_error before any lookup.
    const auto it = children_.find(CheckedName(name));
    if (type == VarAny) return it == children_.end() ? nullptr : it->second.get();
    if (it == children_.end()) {
        // For example, on a locked table Get("x", VarNumber) returns null when "x" is missing or
        // holds a string.
        if (locked_) return nullptr;
        Var* child = children_.emplace(name, CreateVar(type)).first->second.get();
        // The child reports to this table, so its value changes reach OnValueChanged and are
        // forwarded upward.
        child->Subscribe(this, false);
        Changed();
        return child;
    }
    if (it->second->GetType() == type) return it->second.get();
    if (locked_) return nullptr;
    // The new child takes the entry before the old one goes, so that the old one's
    // listeners never see a hole in the table.
    std::unique_ptr<Var> old = std::exchange(it->second, CreateVar(type));
    Var* child = it->second.get();
    child->Subscribe(this, false);
    old.reset();
    Changed();
    return child;
}

// The table's own structural notices need nothing here: every child is subscribed to as it is
// created, so that filling a table stays linear instead of walking all children per entry.
void Table::OnValueChanged(IVar* var)
{
    if (!IsSelf(var)) ForwardValueChanged(var);
}

Var* Table::GetOrCreate(const char* name, int32_t type, bool* existed)
{
    const auto it = children_.find(CheckedName(name));
    // existed is true only for the same name and the same type. A child replaced because its type
    // differed counts as new, so the Add helpers then apply their default.
    const bool same = it != children_.end() && it->second->GetType() == type;
    if (existed) *existed = same;
    // When the table is locked and Get creates nothing, the helpers test the result before
    // writing.
    return same ? it->second.get() : ToVar(Get(name, type));
}

bool Table::RemoveVar(Var* var)
{
    // Children are keyed by name, so finding one by pointer is a linear scan.
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->second.get() != var) continue;
        std::unique_ptr<Var> old = std::move(it->second);
        // The entry is erased before the variable is destroyed, so the table never holds a
        // variable that is being destroyed.
        children_.erase(it);
        old.reset();
        Changed();
        return true;
    }
    return false;
}

std::unique_ptr<Var> Table::RemoveName(const char* name)
{
    const auto it = children_.find(CheckedName(name));
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Var> var = std::move(it->second);
    children_.erase(it);
    // The table no longer owns the variable, so it must stop listening: the variable may
    // outlive it.
    var->Unsubscribe(this);
    Changed();
    return var;
}

bool Table::Rename(Var* var, const char* newName)
{
    // Checked first, so a null new name throws even when var is not a child.
    CheckedName(newName);
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->second.get() == var) return Rename(it->first.c_str(), newName);
    }
    return false;
}

bool Table::Rename(const char* oldName, const char* newName)
{
    const std::string from = CheckedName(oldName);
    const std::string to = CheckedName(newName);
    const auto it = children_.find(from);
    if (it == children_.end()) return false;
    // Renaming to the same name succeeds without a notice; renaming to a taken name fails and
    // leaves both entries untouched.
    if (from == to) return true;
    if (children_.count(to)) return false;
    // The node is relinked under its new key without moving the variable, so outside pointers to
    // it stay valid.
    auto node = children_.extract(it);
    node.key() = to;
    children_.insert(std::move(node));
    Changed();
    return true;
}

void Table::Clear()
{
    DestroyChildren();
    Changed();
}

void Table::DestroyChildren()
{
    // Children go in name order from a detached map: the table looks empty meanwhile.
    Children children = std::move(children_);
    // A moved-from map has an unspecified state, so it is cleared explicitly.
    children_.clear();
    for (auto& entry : children) entry.second.reset();
}

CfgBool* Table::AddBool(const char* name, bool defaultValue)
{
    bool existed = false;
    auto* var = static_cast<CfgBool*>(GetOrCreate(name, VarBool, &existed));
    // An existing child of the same type keeps its value, for example one already loaded from the
    // settings file.
    if (var && !existed) var->Set(defaultValue);
    return var;
}

String* Table::AddString(const char* name, const std::wstring& defaultValue)
{
    bool existed = false;
    auto* var = static_cast<String*>(GetOrCreate(name, VarString, &existed));
    if (var && !existed) var->SetValue(defaultValue);
    return var;
}

Number* Table::AddNumberWithDefault(const char* name, double defaultValue)
{
    bool existed = false;
    auto* var = static_cast<Number*>(GetOrCreate(name, VarNumber, &existed));
    if (var && !existed) var->Set(defaultValue);
    return var;
}

Number* Table::AddNumber(const char* name, int defaultValue)
{
    return AddNumberWithDefault(name, defaultValue);
}

Number* Table::AddNumber(const char* name, float defaultValue)
{
    // The float is widened to double, so 0.1f is stored as 0.100000001490116 rather than 0.1.
    return AddNumberWithDefault(name, defaultValue);
}

Array* Table::AddArray(const char* name, const ArrayInit& init)
{
    bool existed = false;
    auto* var = static_cast<Array*>(GetOrCreate(name, VarArray, &existed));
    if (var && !existed && init) init(*var);
    return var;
}

Table* Table::AddTable(const char* name, const TableInit& init)
{
    bool existed = false;
    auto* var = static_cast<Table*>(GetOrCreate(name, VarTable, &existed));
    if (var && !existed && init) init(*var);
    return var;
}

CfgBool* Table::SetBool(const char* name, bool value)
{
    // Writes even to an existing child; whether listeners hear it follows that variable's Set, so
    // a Number given an equal value stays silent.
    auto* var = static_cast<CfgBool*>(GetOrCreate(name, VarBool));
    if (var) var->Set(value);
    return var;
}

String* Table::SetString(const char* name, const std::wstring& value)
{
    auto* var = static_cast<String*>(GetOrCreate(name, VarString));
    if (var) var->SetValue(value);
    return var;
}

Number* Table::SetNumberTo(const char* name, double value)
{
    auto* var = static_cast<Number*>(GetOrCreate(name, VarNumber));
    if (var) var->Set(value);
    return var;
}

Number* Table::SetNumber(const char* name, int value)
{
    return SetNumberTo(name, value);
}

Number* Table::SetNumber(const char* name, float value)
{
    return SetNumberTo(name, value);
}

}  // namespace Config
