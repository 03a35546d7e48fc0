/*
 * Tests the Config variables Number, CfgBool, String, Array and Table through the listeners that
 * watch them. RecordingListener logs each notice as "<kind> <name>", using a name map that can be
 * filled in after the variables exist. Other tests cover the numeric conversions, clamping to
 * declared ranges, copying of attributes, the type-tagged views from CreateVar, and how containers
 * forward child notices one level up. They also cover the notices sent on destruction and
 * listeners that unsubscribe during delivery. Each case builds fresh variables and listeners, so
 * notices never carry over.
 */
#include "RecordingListener.h"
#include "config/Config.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace Config;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(ConfigVar, NumberNotifiesOnlyWhenTheValueDiffers)
{
    struct Case {
        const char* name;
        double before;
        double set;
        size_t notices;
    };
    // The rows show the change test behaves like `!=` on doubles: -0 and +0 compare equal and
    // raise no notice, infinity equals itself, and NaN never equals anything, even another NaN.
    const Case cases[] = {
        {"equal", 2.5, 2.5, 0},
        {"different", 2.5, 3.0, 1},
        {"+0 over -0", -0.0, 0.0, 0},
        {"-0 over +0", 0.0, -0.0, 0},
        {"NaN over NaN", kNaN, kNaN, 1},
        {"NaN over number", 1.0, kNaN, 1},
        {"number over NaN", kNaN, 1.0, 1},
        {"infinity over infinity", kInf, kInf, 0},
    };
    for (const Case& c : cases) {
        RecordingListener listener;
        Number n;
        n.Set(c.before);
        // The listener subscribes after the first Set, so only the second Set can be counted.
        n.Subscribe(&listener);
        n.Set(c.set);
        EXPECT_EQ(listener.Log().size(), c.notices) << c.name;
    }
}

TEST(ConfigVar, BooleansAndStringsAlwaysNotify)
{
    RecordingListener listener;
    CfgBool b;
    String s;
    b.Subscribe(&listener);
    s.Subscribe(&listener);
    b.Set(false);
    b.SetValue(false);
    s.Set(L"");
    s.SetValue(L"");
    static_cast<IVarBool&>(b).Set(true);
    // All five calls notify, even those that store an unchanged value: two on the bool, two on the
    // string, and one through the IVarBool interface, which also leaves the bool true.
    EXPECT_EQ(listener.Log().size(), 5u);
    EXPECT_TRUE(b.Get());
}

TEST(ConfigVar, NullTextsAreRefusedBeforeAnythingChanges)
{
    RecordingListener listener;
    String s;
    s.SetValue(L"kept");
    s.Subscribe(&listener);
    // Set(nullptr) throws std::logic_error before touching the stored text or the listeners.
    EXPECT_THROW(s.Set(nullptr), std::logic_error);
    EXPECT_EQ(s.GetValue(), L"kept");
    EXPECT_TRUE(listener.Log().empty());
}

TEST(ConfigVar, GetIntTruncatesAndMendsOutOfRangeValues)
{
    struct Case {
        const char* name;
        double value;
        int32_t asInt;
        int64_t asInt64;
    };
    // GetInt truncates toward zero. Values from INT32_MIN up to 2^32 - 1 then keep their low 32
    // bits, so 4294967295 reads as -1 and 2^31 as INT32_MIN. Anything outside that span saturates,
    // and NaN reads 0. GetInt64 saturates only at the int64 limits.
    const Case cases[] = {
        {"positive fraction", 2.9, 2, 2},
        {"negative fraction", -2.9, -2, -2},
        {"int max", 2147483647.0, 2147483647, 2147483647},
        {"int min", -2147483648.0, INT32_MIN, -2147483648LL},
        {"colour word keeps its pattern", 4294967295.0, -1, 4294967295LL},
        {"2^31 keeps its pattern", 2147483648.0, INT32_MIN, 2147483648LL},
        {"2^32 saturates", 4294967296.0, INT32_MAX, 4294967296LL},
        {"below int min saturates", -2147483649.0, INT32_MIN, -2147483649LL},
        {"huge", 1e300, INT32_MAX, INT64_MAX},
        {"huge negative", -1e300, INT32_MIN, INT64_MIN},
        {"infinity", kInf, INT32_MAX, INT64_MAX},
        {"minus infinity", -kInf, INT32_MIN, INT64_MIN},
        {"NaN", kNaN, 0, 0},
    };
    for (const Case& c : cases) {
        Number n;
        n.Set(c.value);
        EXPECT_EQ(n.GetInt(), c.asInt) << c.name;
        EXPECT_EQ(n.GetInt64(), c.asInt64) << c.name;
    }
}

TEST(ConfigVar, GetInRangeClampsToTheDeclaredRange)
{
    struct Case {
        const char* name;
        double value;
        bool ranged;
        double expected;
    };
    // With attributes ranged 1..10000, values clamp into the range, NaN takes the minimum and
    // infinity the maximum. Without attributes, the raw value is returned.
    const Case cases[] = {
        {"inside", 60, true, 60},
        {"zero below the minimum", 0, true, 1},
        {"negative", -5, true, 1},
        {"above the maximum", 1e9, true, 10000},
        {"NaN takes the minimum", kNaN, true, 1},
        {"infinity takes the maximum", kInf, true, 10000},
        {"no range declared", 0, false, 0},
    };
    for (const Case& c : cases) {
        Number n;
        n.Set(c.value);
        if (c.ranged) {
            // The fields are the kind, then a field left empty here, then the minimum and the
            // maximum.
            VarAttributes range{"float", {}, 1, 10000};
            n.SetAttributes(&range);
        }
        EXPECT_EQ(n.GetInRange(), c.expected) << c.name;
    }
    Number colour;  // a colour's attributes carry no range
    // With kind "color" and bounds 0 and 0, GetInRange returns -1 as stored, not clamped to 0.
    VarAttributes kind{"color", {}, 0, 0};
    colour.SetAttributes(&kind);
    colour.Set(-1);
    EXPECT_EQ(colour.GetInRange(), -1);
}

TEST(ConfigVar, NumberSettersAndFloat)
{
    Number n;
    // SetInt returns the Number itself, so setters can be chained.
    EXPECT_EQ(&n.SetInt(7), &n);
    EXPECT_EQ(n.Get(), 7.0);
    n.SetValue(0.35f);
    // SetValue(float) stores the float widened to double, so Get equals the widened 0.35f, not the
    // double 0.35.
    EXPECT_EQ(n.Get(), static_cast<double>(0.35f));
    EXPECT_EQ(n.GetFloat(), 0.35f);
    EXPECT_EQ(n.SetValue(1.25).Get(), 1.25);
}

TEST(ConfigVar, GetUtf8DropsNonScalarCodePoints)
{
    String s;
    // An empty String still gives an empty C string, not a null pointer.
    EXPECT_STREQ(s.GetUtf8(), "");
    const wchar_t text[] = {0x41, 0xD800, 0x110000, 0x20AC, 0};
    // The two values that are not scalars are dropped in the UTF-8 view, as Utf8::FromWide drops
    // them.
    s.Set(text);
    EXPECT_EQ(std::string(s.GetUtf8()), "\x41\xE2\x82\xAC");
}

TEST(ConfigVar, KindsAnswerOnlyTheirOwnView)
{
    struct Case {
        int32_t type;
        const char* typeName;
    };
    // Each type code must return a non-null pointer only from its own As* view.
    const Case cases[] = {{0, "number"}, {1, "boolean"}, {2, "string"}, {3, "array"}, {4, "table"}};
    for (const Case& c : cases) {
        std::unique_ptr<Var> var = CreateVar(c.type);
        EXPECT_EQ(var->GetType(), c.type);
        EXPECT_STREQ(var->GetTypeName(), c.typeName);
        EXPECT_EQ(var->AsNumber() != nullptr, c.type == 0) << c.typeName;
        EXPECT_EQ(var->AsBool() != nullptr, c.type == 1) << c.typeName;
        EXPECT_EQ(var->AsString() != nullptr, c.type == 2) << c.typeName;
        EXPECT_EQ(var->AsArray() != nullptr, c.type == 3) << c.typeName;
        EXPECT_EQ(var->AsTable() != nullptr, c.type == 4) << c.typeName;
        EXPECT_STREQ(var->GetDescription(), L"");
    }
    // Codes 5, 7 and -1 are not known types; CreateVar returns a number for each.
    for (int32_t code : {5, 7, -1}) EXPECT_EQ(CreateVar(code)->GetType(), VarNumber) << code;
}

TEST(ConfigVar, ViewsLeadBackToTheirVariable)
{
    Table t;
    Array a;
    Number n;
    EXPECT_EQ(t.AsTable()->GetVar(), &t);
    EXPECT_EQ(a.AsArray()->GetVar(), &a);
    EXPECT_EQ(n.AsNumber()->GetVar(), &n);
}

// The second Subscribe with deep set to true is ignored, so the listener stays shallow.
TEST(ConfigVar, SubscribingTwiceKeepsTheFirstDeepFlag)
{
    Table t;
    RecordingListener listener;
    t.Subscribe(&listener, false);
    t.Subscribe(&listener, true);
    t.SetNumber("x", 1);
    // Adding "x" notified the table itself, so the log is cleared before the change under test.
    listener.Clear();
    t.SetNumber("x", 2);  // a child's change reaches deep listeners only
    EXPECT_TRUE(listener.Log().empty());
    t.Unsubscribe(&listener);
    EXPECT_FALSE(t.IsSubscribed(&listener));
    // Unsubscribing a listener that is no longer subscribed must not throw.
    t.Unsubscribe(&listener);
}

TEST(ConfigVar, ContainersStartListeningToThemselvesOnly)
{
    Table t;
    Array a;
    EXPECT_TRUE(t.IsSubscribed(&t));
    EXPECT_TRUE(a.IsSubscribed(&a));
    // Both a child made by Table::Get and an element made by Array::Append get their container as
    // a listener.
    Var* child = ToVar(t.Get("c", VarNumber));
    Var* element = a.Append(VarString);
    EXPECT_TRUE(child->IsSubscribed(&t));
    EXPECT_TRUE(element->IsSubscribed(&a));
}

TEST(ConfigVar, AttributesAreCopiedInAndAlwaysNotify)
{
    RecordingListener listener;
    Number n;
    n.Subscribe(&listener);
    VarAttributes attributes{"color", {}, 0.0, 255.0};
    n.SetAttributes(&attributes);
    // The attributes are copied in: editing the caller's struct changes nothing until it is set
    // again.
    attributes.kind = "integer";
    ASSERT_NE(n.GetAttributes(), nullptr);
    EXPECT_EQ(n.GetAttributes()->kind, "color");
    n.SetAttributes(&attributes);
    EXPECT_EQ(n.GetAttributes()->kind, "integer");
    n.SetAttributes(nullptr);
    EXPECT_EQ(n.GetAttributes(), nullptr);
    // Three notices were sent, one for each SetAttributes call, including setting them to nullptr.
    EXPECT_EQ(listener.Log().size(), 3u);

    String s;
    s.Subscribe(&listener);
    StringAttributes choices{"path", {L"a", L"b"}};
    s.SetAttributes(&choices);
    EXPECT_EQ(s.GetAttributes()->choices.size(), 2u);
    EXPECT_EQ(listener.Log().size(), 4u);
}

// The table's deep listener hears its direct children; a grandchild's change stops at the
// child table's deep listeners.
TEST(ConfigVar, ContainersForwardOneLevelDeep)
{
    // The listeners hold a pointer to this map and read it when a notice arrives, so filling it in
    // afterwards still names every variable.
    std::map<const IVar*, std::string> names;
    RecordingListener rootDeep(&names), rootShallow(&names), sectionDeep(&names), listDeep(&names);
    Table root;
    Table* section = root.AddTable("section");
    Number* leaf = section->AddNumber("leaf", 1);
    Number* top = root.AddNumber("top", 1);
    Array* list = root.AddArray("list");
    Var* element = list->Append(VarBool);
    names = {{&root, "root"}, {section, "section"}, {leaf, "leaf"},
             {top, "top"},    {list, "list"},       {element, "element"}};

    rootDeep.prefix = "rootDeep ";
    root.Subscribe(&rootDeep, true);
    root.Subscribe(&rootShallow, false);
    section->Subscribe(&sectionDeep, true);
    list->Subscribe(&listDeep, true);

    top->Set(2.0);
    leaf->Set(3.0);
    static_cast<CfgBool*>(element)->Set(true);
    VarAttributes attributes{"float", {}, 0.0, 1.0};
    top->SetAttributes(&attributes);
    root.Get("added", VarString);

    // rootDeep hears its direct child top, both its value and its attributes, plus root's own
    // change from adding "added". It does not hear leaf or element, which are grandchildren. The
    // element's change reaches listDeep, but it is not passed on as a change of list.
    EXPECT_EQ(rootDeep.Log(),
              (std::vector<std::string>{"rootDeep value top", "rootDeep attributes top",
                                        "rootDeep value root"}));
    EXPECT_EQ(rootShallow.Log(), (std::vector<std::string>{"value root"}));
    EXPECT_EQ(sectionDeep.Log(), (std::vector<std::string>{"value leaf"}));
    EXPECT_EQ(listDeep.Log(), (std::vector<std::string>{"value element"}));
}

TEST(ConfigVar, DestructionTellsChildrenInNameOrderBeforeTheTable)
{
    std::map<const IVar*, std::string> names;
    std::vector<std::string> log;
    auto root = std::make_unique<Table>();
    Var* b = root->AddNumber("b", 1);
    Var* a = root->AddBool("a", true);
    Array* c = root->AddArray("c");
    Var* c0 = c->Append(VarNumber);
    Var* c1 = c->Append(VarString);
    names = {{root.get(), "root"}, {a, "a"}, {b, "b"}, {c, "c"}, {c0, "c0"}, {c1, "c1"}};
    RecordingListener listener(&names, &log);
    for (Var* var : {static_cast<Var*>(root.get()), a, b, static_cast<Var*>(c), c0, c1})
        var->Subscribe(&listener);
    root.reset();
    // The children are notified in name order (a, b, c) rather than the order they were added (b,
    // a, c). Array elements come in index order before the array, and the table comes last.
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed a", "destroyed b", "destroyed c0",
                                             "destroyed c1", "destroyed c", "destroyed root"}));
}

// Listeners that take themselves (or, while the variable is destroyed, others) off the
// variable that is notifying them.
class Unsubscriber : public Config::IConfVarListener {
public:
    Unsubscriber(std::vector<std::string>& log, std::string name) : log_(log), name_(name) {}
    // Removes itself from the variable while that variable is still delivering this notice.
    void OnValueChanged(IVar* var) override
    {
        log_.push_back(name_);
        ToVar(var)->Unsubscribe(this);
    }
    void OnAttributesChanged(IVar*) override {}
    void OnVarDestroyed(IVar* var) override
    {
        log_.push_back(name_);
        ToVar(var)->Unsubscribe(this);
        // During destruction, it may also remove another listener that has not been notified yet.
        if (other) ToVar(var)->Unsubscribe(other);
    }
    // Not owned; must be set back to null before the listener it points to is gone.
    IConfVarListener* other = nullptr;

private:
    // A reference: the log vector must outlive the listener.
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(ConfigVar, ListenersMayUnsubscribeDuringDelivery)
{
    std::vector<std::string> log;
    Unsubscriber first(log, "first"), second(log, "second"), third(log, "third");
    Number n;
    for (Unsubscriber* u : {&first, &second, &third}) n.Subscribe(u);
    n.Set(1.0);
    n.Set(2.0);
    // Each listener logs the first Set and unsubscribes, so the second Set reaches no one and only
    // three entries are made.
    EXPECT_EQ(log.size(), 3u);
    EXPECT_FALSE(n.IsSubscribed(&first) || n.IsSubscribed(&second) || n.IsSubscribed(&third));

    log.clear();
    Unsubscriber* ordered[] = {&first, &second, &third};
    // Sorting by address makes ordered[0] the listener notified first and ordered[2] the one
    // notified last. The expected two entries depend on that order: ordered[0] removes ordered[2]
    // before its notice is sent.
    std::sort(std::begin(ordered), std::end(ordered));
    ordered[0]->other = ordered[2];  // the earliest takes the last one off
    auto doomed = std::make_unique<Number>();
    for (Unsubscriber* u : ordered) doomed->Subscribe(u);
    doomed.reset();
    EXPECT_EQ(log.size(), 2u);
    ordered[0]->other = nullptr;
}

TEST(ConfigVar, ArrayForEachStopsAtTheFirstFalse)
{
    Array a;
    a.Resize(4, VarNumber);
    struct Visitor : IArrayVisitor {
        std::vector<uint32_t> seen;
        bool Visit(IVar*, uint32_t index) override
        {
            seen.push_back(index);
            // Returns false at index 2, so ForEach visits indices 0, 1 and 2 and never reaches 3.
            return index < 2;
        }
    } visitor;
    a.ForEach(&visitor);
    EXPECT_EQ(visitor.seen, (std::vector<uint32_t>{0, 1, 2}));
}

}  // namespace
