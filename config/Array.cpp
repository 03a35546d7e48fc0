/*
 * Holds an ordered, growable list of owned configuration variables and reports changes to its
 * listeners. Every mutator that adds, removes or replaces elements ends with one Changed() notice,
 * after the array is already in its new shape. Removed and replaced elements are first detached
 * from elements_ and only then destroyed, so anything reacting to their destruction sees the
 * updated array. The typed accessors all go through GetAs, which keeps a matching element and
 * otherwise replaces it through Get.
 */
#include "config/Array.h"

#include "config/CfgBool.h"
#include "config/Number.h"
#include "config/String.h"
#include "config/Table.h"

#include <cassert>
#include <iterator>
#include <utility>
#include <vector>

namespace Config {

Array::Array()
{
    Subscribe(this, false);
}

Array::~Array()
{
    // Unsubscribing first keeps the array's own notices away while its elements are torn down.
    Unsubscribe(this);
    // Elements go in index order from a detached sequence: the array looks empty meanwhile.
    std::deque<std::unique_ptr<Var>> elements = std::move(elements_);
    // A moved-from deque is valid but not guaranteed empty; clear makes it so.
    elements_.clear();
    for (auto& element : elements) element.reset();
}

void Array::ForEach(IArrayVisitor* visitor)
{
    // Count() is read again on each pass, so a visitor that shrinks the array ends the walk
    // instead of reading past the end.
    for (uint32_t i = 0; i < Count(); ++i) {
        if (!visitor->Visit(elements_[i].get(), i)) return;
    }
}

bool Array::Resize(uint32_t count, int32_t type)
{
    const size_t n = elements_.size();
    // An unchanged count sends no notice; the result is true on every path.
    if (count == n) return true;
    if (count > n) {
        for (size_t i = n; i < count; ++i) {
            elements_.push_back(CreateVar(type));
            elements_.back()->Subscribe(this, false);
        }
    } else {
        // Moving the surplus out before resize means destroyed elements see the shortened array,
        // as in the destructor.
        std::vector<std::unique_ptr<Var>> surplus(
            std::make_move_iterator(elements_.begin() + count),
            std::make_move_iterator(elements_.end()));
        elements_.resize(count);
        for (auto& element : surplus) element.reset();
    }
    Changed();
    return true;
}

IVar* Array::Get(uint32_t index, int32_t type)
{
    assert(index < elements_.size());
    std::unique_ptr<Var>& slot = elements_[index];
    // VarAny never replaces: it returns whatever the slot holds.
    if (type == VarAny || slot->GetType() == type) return slot.get();
    // The new element takes the slot before the old one goes, so that the old one's
    // listeners never see a hole in the array.
    std::unique_ptr<Var> old = std::exchange(slot, CreateVar(type));
    slot->Subscribe(this, false);
    old.reset();
    Changed();
    return slot.get();
}

// As a table, the array subscribes to each element as it is created.
void Array::OnValueChanged(IVar* var)
{
    // Notices the array sends about itself are already forwarded by Changed(), so only element
    // notices are passed on here.
    if (!IsSelf(var)) ForwardValueChanged(var);
}

Var* Array::Append(int32_t type)
{
    elements_.push_back(CreateVar(type));
    Var* element = elements_.back().get();
    element->Subscribe(this, false);
    Changed();
    return element;
}

Var* Array::PushFront(int32_t type)
{
    elements_.push_front(CreateVar(type));
    Var* element = elements_.front().get();
    element->Subscribe(this, false);
    Changed();
    return element;
}

void Array::PopFront()
{
    // assert is compiled out under NDEBUG, so release builds do not check this precondition here
    // or in the other index checks.
    assert(!elements_.empty());
    std::unique_ptr<Var> old = std::move(elements_.front());
    elements_.pop_front();
    old.reset();
    Changed();
}

void Array::PopBack()
{
    assert(!elements_.empty());
    std::unique_ptr<Var> old = std::move(elements_.back());
    elements_.pop_back();
    old.reset();
    Changed();
}

void Array::RemoveAt(uint32_t index)
{
    assert(index < elements_.size());
    // The element leaves the deque before it is destroyed; the later elements shift down one index
    // first.
    std::unique_ptr<Var> old = std::move(elements_[index]);
    elements_.erase(elements_.begin() + index);
    old.reset();
    Changed();
}

Var* Array::GetAs(uint32_t index, int32_t type, bool* existed)
{
    assert(index < elements_.size());
    // existed is false whenever the slot is replaced; with VarAny it is also false, though the
    // existing element comes back unchanged.
    const bool same = elements_[index]->GetType() == type;
    if (existed) *existed = same;
    return same ? elements_[index].get() : ToVar(Get(index, type));
}

Number* Array::NumberAtWithDefault(uint32_t index, double defaultValue)
{
    bool existed = false;
    auto* number = static_cast<Number*>(GetAs(index, VarNumber, &existed));
    // The default is written only to a fresh element, so a number already stored keeps its value.
    if (!existed) number->Set(defaultValue);
    return number;
}

Number* Array::NumberAt(uint32_t index, int defaultValue)
{
    // Both int and float defaults become double before reaching the shared helper.
    return NumberAtWithDefault(index, defaultValue);
}

Number* Array::NumberAt(uint32_t index, float defaultValue)
{
    return NumberAtWithDefault(index, defaultValue);
}

CfgBool* Array::BoolAt(uint32_t index, bool defaultValue)
{
    bool existed = false;
    auto* var = static_cast<CfgBool*>(GetAs(index, VarBool, &existed));
    if (!existed) var->Set(defaultValue);
    return var;
}

String* Array::StringAt(uint32_t index, const std::wstring& defaultValue)
{
    bool existed = false;
    auto* var = static_cast<String*>(GetAs(index, VarString, &existed));
    if (!existed) var->SetValue(defaultValue);
    return var;
}

Number* Array::SetNumberAtTo(uint32_t index, double value)
{
    // Unlike NumberAt, the value is written even when a number was already there.
    auto* number = static_cast<Number*>(GetAs(index, VarNumber));
    number->Set(value);
    return number;
}

Number* Array::SetNumberAt(uint32_t index, int value)
{
    return SetNumberAtTo(index, value);
}

Number* Array::SetNumberAt(uint32_t index, float value)
{
    return SetNumberAtTo(index, value);
}

CfgBool* Array::SetBoolAt(uint32_t index, bool value)
{
    auto* var = static_cast<CfgBool*>(GetAs(index, VarBool));
    var->Set(value);
    return var;
}

String* Array::SetStringAt(uint32_t index, const std::wstring& value)
{
    auto* var = static_cast<String*>(GetAs(index, VarString));
    var->SetValue(value);
    return var;
}

Array* Array::ArrayAt(uint32_t index)
{
    // A non-array element is replaced by an empty array; an existing array is returned with its
    // elements.
    return static_cast<Array*>(GetAs(index, VarArray));
}

Table* Array::TableAt(uint32_t index)
{
    return static_cast<Table*>(GetAs(index, VarTable));
}

}  // namespace Config
