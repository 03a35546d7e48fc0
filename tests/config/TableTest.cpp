/*
 * Checks the configuration table: lookups that create or re-type children depending on the lock,
 * declarations that apply defaults only to new children, byte-order iteration, removal, renaming
 * and clearing, with the notices each sends. A table hears of changes to its set of children, and
 * a child's own listener hears when it is destroyed.
 */
#include "RecordingListener.h"
#include "config/Config.h"

#include <gtest/gtest.h>
#include <memory>

using namespace Config;

namespace {

struct NameCollector : ITableVisitor {
    std::vector<std::string> names;
    // Visit returns false once stopAfter names are seen, which makes ForEach stop and report
    // false.
    size_t stopAfter = SIZE_MAX;
    bool Visit(IVar*, const char* name) override
    {
        names.push_back(name);
        return names.size() < stopAfter;
    }
};

TEST(ConfigTable, GetLooksUpCreatesAndRetypesByLockState)
{
    RecordingListener tableListener, numberListener;
    Table t;
    Number* n = t.AddNumber("n", 5);
    t.Subscribe(&tableListener);
    n->Subscribe(&numberListener);

    // VarAny only looks up: a missing name gives null and creates nothing.
    EXPECT_EQ(t.Get("missing", VarAny), nullptr);
    EXPECT_EQ(t.Get("n", VarAny), n);
    EXPECT_EQ(t.Get("n", VarNumber), n);
    EXPECT_EQ(t.GetChildCount(), 1u);
    EXPECT_TRUE(tableListener.Log().empty());

    t.SetLocked(true);
    // Locked, the table neither creates a missing name nor re-types a child; both gets return null
    // and send nothing.
    EXPECT_EQ(t.Get("missing", VarNumber), nullptr);
    EXPECT_EQ(t.Get("n", VarString), nullptr);
    EXPECT_EQ(n->Get(), 5.0);
    EXPECT_EQ(t.GetChildCount(), 1u);
    EXPECT_TRUE(tableListener.Log().empty());
    n->Set(6.0);  // values can always be set
    EXPECT_EQ(n->Get(), 6.0);

    t.SetLocked(false);
    // Unlocked again, a missing name is created with its kind's default, 0, and the table is
    // notified.
    IVar* created = t.Get("missing", VarNumber);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->AsNumber()->Get(), 0.0);
    EXPECT_EQ(tableListener.Log().size(), 1u);

    numberListener.Clear();
    // Re-typing destroys the old number, whose listener hears it, and puts an empty string under
    // the same name that the table listens to.
    IVar* retyped = t.Get("n", VarString);
    ASSERT_NE(retyped, nullptr);
    EXPECT_EQ(retyped->GetType(), VarString);
    EXPECT_STREQ(retyped->AsString()->Get(), L"");
    EXPECT_EQ(numberListener.Log(), (std::vector<std::string>{"destroyed ?"}));
    EXPECT_EQ(tableListener.Log().size(), 2u);
    EXPECT_TRUE(ToVar(retyped)->IsSubscribed(&t));
}

TEST(ConfigTable, NullNamesAreRefused)
{
    Table t;
    // A null name throws before anything is stored.
    EXPECT_THROW(t.Get(nullptr, VarNumber), std::logic_error);
    EXPECT_THROW(t.AddBool(nullptr, true), std::logic_error);
    EXPECT_EQ(t.GetChildCount(), 0u);
}

TEST(ConfigTable, ForEachVisitsInByteOrder)
{
    Table t;
    for (const char* name : {"b", "\xC3\xA4", "a", "ab", "B", "_", "a1", ""}) t.AddBool(name, true);
    NameCollector all;
    EXPECT_TRUE(t.ForEach(&all));
    // Byte order puts the empty name first, capitals before '_' before lowercase, and the
    // non-ASCII name last.
    EXPECT_EQ(all.names,
              (std::vector<std::string>{"", "B", "_", "a", "a1", "ab", "b", "\xC3\xA4"}));

    NameCollector some;
    some.stopAfter = 2;
    EXPECT_FALSE(t.ForEach(&some));
    EXPECT_EQ(some.names.size(), 2u);

    Table empty;
    NameCollector none;
    EXPECT_TRUE(empty.ForEach(&none));
    EXPECT_TRUE(none.names.empty());
}

TEST(ConfigTable, DeclarationsApplyDefaultsOnlyToNewChildren)
{
    RecordingListener listener;
    Table t;

    Number* zero = t.AddNumber("zero", 0);
    zero->Subscribe(&listener);
    // Declaring an existing name of the same kind returns that child and keeps its value, even a
    // stored zero.
    EXPECT_EQ(t.AddNumber("zero", 9), zero);
    EXPECT_EQ(zero->Get(), 0.0);
    Number* f = t.AddNumber("f", 2.5f);
    EXPECT_EQ(f->Get(), 2.5);

    CfgBool* b = t.AddBool("b", false);
    b->Subscribe(&listener);
    b->Set(true);
    EXPECT_EQ(t.AddBool("b", false), b);
    EXPECT_TRUE(b->Get());

    String* s = t.AddString("s", L"default");
    EXPECT_EQ(t.AddString("s", L"other")->GetValue(), L"default");
    s->Subscribe(&listener);
    EXPECT_EQ(listener.Log().size(), 1u);  // only b->Set(true)

    int arrayInits = 0, tableInits = 0;
    // The init callbacks run only when the child is created, so each count stays at one.
    auto arrayInit = [&](Array& a) { ++arrayInits, a.Append(VarNumber); };
    auto tableInit = [&](Table& table) { ++tableInits, table.AddBool("x", true); };
    Array* a = t.AddArray("a", arrayInit);
    EXPECT_EQ(t.AddArray("a", arrayInit), a);
    Table* sub = t.AddTable("sub", tableInit);
    EXPECT_EQ(t.AddTable("sub", tableInit), sub);
    EXPECT_EQ(arrayInits, 1);
    EXPECT_EQ(tableInits, 1);
    EXPECT_EQ(a->Count(), 1u);
    EXPECT_EQ(sub->GetChildCount(), 1u);

    // A declaration of another kind re-types the child.
    Number* retyped = t.AddNumber("s", 3);
    EXPECT_EQ(retyped->Get(), 3.0);
    // The string s is destroyed and replaced by a number holding the new default.
    EXPECT_EQ(listener.Log().back(), "destroyed ?");
}

TEST(ConfigTable, NewBooleanDefaultNotifiesEvenWhenFalse)
{
    // Probe subscribes to the new child during the table's notice, so it also hears the default
    // being stored.
    struct Probe : RecordingListener {
        Table* table = nullptr;
        void OnValueChanged(IVar* var) override
        {
            if (var == table) {
                // The table just created a child: listen to it as soon as it exists.
                IVar* child = table->Get("b", VarAny);
                if (child) ToVar(child)->Subscribe(this);
            }
            RecordingListener::OnValueChanged(var);
        }
    } probe;
    Table t;
    probe.table = &t;
    t.Subscribe(&probe);
    t.AddBool("b", false);
    EXPECT_EQ(probe.Log().size(), 2u);  // the table's notice, then the default's
}

TEST(ConfigTable, DeclarationsInALockedTableStoreNothing)
{
    Table t;
    t.SetLocked(true);
    EXPECT_EQ(t.AddBool("b", true), nullptr);
    EXPECT_EQ(t.SetNumber("n", 1), nullptr);
    // The init must not run when nothing is created; FAIL inside it would fail the test.
    EXPECT_EQ(t.AddArray("a", [](Array&) { FAIL(); }), nullptr);
    EXPECT_EQ(t.GetChildCount(), 0u);
}

TEST(ConfigTable, SetOperationsAlwaysStore)
{
    RecordingListener listener;
    Table t;
    t.AddNumber("n", 1);
    // Unlike AddNumber, SetNumber overwrites an existing value.
    EXPECT_EQ(t.SetNumber("n", 4)->Get(), 4.0);
    EXPECT_EQ(t.SetNumber("n", 0.5f)->Get(), 0.5);
    EXPECT_TRUE(t.SetBool("b", true)->Get());
    t.SetString("s", L"x")->Subscribe(&listener);
    t.SetString("s", L"x");
    // Subscribed after the first store, the listener still hears the second although the text is
    // unchanged.
    EXPECT_EQ(listener.Log().size(), 1u);
}

TEST(ConfigTable, RemoveNameHandsTheVariableOver)
{
    auto t = std::make_unique<Table>();
    t->AddNumber("n", 1);
    RecordingListener listener;
    t->Subscribe(&listener);
    EXPECT_EQ(t->RemoveName("missing"), nullptr);
    // The caller takes ownership, and the table stops listening to the child.
    std::unique_ptr<Var> taken = t->RemoveName("n");
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->IsSubscribed(t.get()));
    EXPECT_EQ(t->GetChildCount(), 0u);
    EXPECT_EQ(listener.Log().size(), 1u);
    t.reset();
    taken->AsNumber()->Set(2.0);  // no dangling listener left behind
    EXPECT_EQ(taken->AsNumber()->Get(), 2.0);
}

TEST(ConfigTable, RemoveVarRenameAndClear)
{
    RecordingListener tableListener, aListener;
    Table t;
    Number* a = t.AddNumber("a", 1);
    Number* b = t.AddNumber("b", 2);
    t.Subscribe(&tableListener);
    a->Subscribe(&aListener);

    Number outsider;
    EXPECT_FALSE(t.RemoveVar(&outsider));
    // Renaming to the same name succeeds without a notice; renaming to a taken name or from a
    // missing one fails.
    EXPECT_TRUE(t.Rename("a", "a"));
    EXPECT_FALSE(t.Rename("a", "b"));
    EXPECT_FALSE(t.Rename("zz", "c"));
    EXPECT_TRUE(tableListener.Log().empty());

    EXPECT_TRUE(t.Rename(a, "c"));
    EXPECT_EQ(t.Get("c", VarAny), a);
    EXPECT_EQ(t.Get("a", VarAny), nullptr);
    EXPECT_EQ(tableListener.Log().size(), 1u);

    EXPECT_TRUE(t.RemoveVar(b));
    EXPECT_EQ(t.GetChildCount(), 1u);
    EXPECT_EQ(tableListener.Log().size(), 2u);

    // Clear destroys every child, each child's listeners hear it, and the table sends one notice.
    t.Clear();
    EXPECT_EQ(t.GetChildCount(), 0u);
    EXPECT_EQ(aListener.Log(), (std::vector<std::string>{"destroyed ?"}));
    EXPECT_EQ(tableListener.Log().size(), 3u);

    t.AddBool("x", true);
    tableListener.Clear();
    // DestroyChildren removes the children without notifying the table's listeners.
    t.DestroyChildren();
    EXPECT_EQ(t.GetChildCount(), 0u);
    EXPECT_TRUE(tableListener.Log().empty());
}

}  // namespace
