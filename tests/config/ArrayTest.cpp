/*
 * Checks the configuration array: resizing, re-typing on access, insertion and removal, and the
 * typed accessors that keep, replace or fill elements. A listener on the array counts its
 * structural notices, and one on a single element shows when that element is destroyed. Type codes
 * appear as numbers; the assertions tie them to the kinds as 0 number, 1 boolean, 2 string, 3
 * array, 4 table.
 */
#include "RecordingListener.h"
#include "config/Config.h"

#include <gtest/gtest.h>

using namespace Config;

namespace {

// Lists each element's type code in index order; VarAny reads an element without re-typing it.
std::vector<int32_t> Types(Array& a)
{
    std::vector<int32_t> types;
    for (uint32_t i = 0; i < a.Count(); ++i) types.push_back(a.Get(i, VarAny)->GetType());
    return types;
}

TEST(ConfigArray, ResizeNotifiesOnceOnlyWhenTheCountChanges)
{
    RecordingListener listener, elementListener;
    Array a;
    a.Subscribe(&listener);
    // Resizing to the count it already has, zero here, succeeds but sends no notice.
    EXPECT_TRUE(a.Resize(0, VarNumber));
    EXPECT_TRUE(listener.Log().empty());
    EXPECT_TRUE(a.Resize(3, VarString));
    EXPECT_EQ(listener.Log().size(), 1u);
    EXPECT_EQ(Types(a), (std::vector<int32_t>{2, 2, 2}));

    ToVar(a.Get(2, VarAny))->Subscribe(&elementListener);
    EXPECT_TRUE(a.Resize(1, VarNumber));
    EXPECT_EQ(listener.Log().size(), 2u);
    // Shrinking from three to one destroys element 2, which its own listener hears, while the
    // array sends a single notice.
    EXPECT_EQ(elementListener.Log(), (std::vector<std::string>{"destroyed ?"}));
    EXPECT_EQ(a.Count(), 1u);
}

TEST(ConfigArray, GetRetypesAnElementOfAnotherKind)
{
    RecordingListener listener;
    Array a;
    a.Resize(2, VarNumber);
    a.Subscribe(&listener);
    IVar* first = a.Get(0, VarNumber);
    EXPECT_EQ(a.Get(0, VarAny), first);
    EXPECT_TRUE(listener.Log().empty());
    // Asking for another kind replaces element 1 with a fresh string, notifies the array once, and
    // the array listens to the replacement.
    IVar* text = a.Get(1, VarString);
    EXPECT_EQ(text->GetType(), VarString);
    EXPECT_EQ(listener.Log().size(), 1u);
    EXPECT_TRUE(ToVar(text)->IsSubscribed(&a));
}

TEST(ConfigArray, ElementOperations)
{
    RecordingListener listener;
    Array a;
    a.Subscribe(&listener);
    a.Append(VarNumber);
    a.PushFront(VarBool);
    a.Append(VarTable);
    EXPECT_EQ(Types(a), (std::vector<int32_t>{1, 0, 4}));
    a.RemoveAt(1);
    EXPECT_EQ(Types(a), (std::vector<int32_t>{1, 4}));
    a.PopFront();
    a.PopBack();
    EXPECT_EQ(a.Count(), 0u);
    // One notice for each of the three insertions and three removals.
    EXPECT_EQ(listener.Log().size(), 6u);

    a.Resize(3, VarNumber);
    static_cast<Number*>(ToVar(a.Get(0, VarAny)))->Set(4.0);
    EXPECT_EQ(a.NumberAt(0, 9)->Get(), 4.0);  // kept
    // A boolean accessor on a number element replaces it with a new boolean holding the given
    // default.
    EXPECT_TRUE(a.BoolAt(0, true)->Get());    // replaced, default stored
    EXPECT_EQ(a.StringAt(1, L"d")->GetValue(), L"d");
    EXPECT_EQ(a.StringAt(1, L"other")->GetValue(), L"d");
    EXPECT_EQ(a.SetNumberAt(1, 2.5f)->Get(), 2.5);  // replaced
    EXPECT_EQ(a.SetNumberAt(1, 3)->Get(), 3.0);
    EXPECT_FALSE(a.SetBoolAt(1, false)->Get());
    EXPECT_EQ(a.SetStringAt(2, L"s")->GetValue(), L"s");
    Array* inner = a.ArrayAt(0);
    EXPECT_EQ(a.ArrayAt(0), inner);
    EXPECT_NE(a.TableAt(1), nullptr);
    EXPECT_EQ(Types(a), (std::vector<int32_t>{3, 4, 2}));

    bool existed = false;
    // The flag is true when the element already had the asked kind, false when it had to be
    // re-typed.
    EXPECT_EQ(a.GetAs(2, VarString, &existed)->GetType(), VarString);
    EXPECT_TRUE(existed);
    EXPECT_EQ(a.GetAs(2, VarNumber, &existed)->GetType(), VarNumber);
    EXPECT_FALSE(existed);
}

}  // namespace
