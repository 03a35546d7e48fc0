/*
 * Tests the Lua binding that shows a settings tree to scripts as proxy objects: reads, writes with
 * conversion, arrays rebuilt from Lua tables, iteration, and the errors scripts raise. Each case
 * builds a fresh Harness, so one case's writes never reach another. Exceptions thrown by listeners
 * must cross Lua as Lua errors and reach the C++ caller of LuaPCall unchanged, with the stack and
 * the pending state left clean. Proxies must also cope with their variables being destroyed, and
 * with the tree dying before the Lua state.
 */
#include "config/LuaConfBinding.h"

#include "RecordingListener.h"
#include "config/Config.h"
#include "config/LuaPendingException.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <string>

using namespace Config;

namespace {

// Error texts are compared by their tail, so any position prefix Lua puts in front does not
// matter.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A locked settings tree bound as "cfg" in a Lua state with the standard libraries.
class Harness {
public:
    // Both tables are locked before Lua sees them, so scripts can neither add names nor re-type
    // children, which the missing-name cases rely on.
    Harness() : state_(luaL_newstate(), &lua_close)
    {
        n = root.AddNumber("n", 7);
        b = root.AddBool("b", false);
        s = root.AddString("s", L"d");
        // The init runs only when the array is new, giving list the elements 1 and 2 at indexes 0
        // and 1.
        list = root.AddArray("list", [](Array& a) {
            a.Resize(2, VarNumber);
            a.SetNumberAt(0, 1);
            a.SetNumberAt(1, 2);
        });
        // names starts as five empty strings, so rebuilding it from numbers shows its elements
        // being re-typed.
        names = root.AddArray("names", [](Array& a) { a.Resize(5, VarString); });
        section = root.AddTable("section", [](Table& t) {
            t.AddNumber("x", 1);
            t.AddBool("B", true);
            t.AddString("_a", L"");
            t.AddNumber("a", 2);
        });
        section->SetLocked(true);
        root.SetLocked(true);
        luaL_openlibs(L());
        luaT_registerconf(L(), "cfg", &root);
    }

    lua_State* L() { return state_.get(); }

    // Runs a chunk through the host entry; returns "" or the error text (any results are
    // turned into text by tostring and kept in Result()).
    std::string Run(const std::string& code)
    {
        result_.clear();
        // Both paths put the stack back to this height, so nothing the chunk left behind piles up.
        const int top = lua_gettop(L());
        if (luaL_loadbuffer(L(), code.data(), code.size(), "=snippet") != LUA_OK ||
            LuaPCall(L(), 0, 1) != LUA_OK) {
            std::string error = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "(no text)";
            lua_settop(L(), top);
            return error;
        }
        // luaL_tolstring honours __tostring and pushes the text; a nil result leaves Result()
        // empty, as the write-only cases expect.
        if (!lua_isnil(L(), -1)) result_ = luaL_tolstring(L(), -1, nullptr);
        lua_settop(L(), top);
        return "";
    }

    const std::string& Result() const { return result_; }

    Table root;
    Number* n;
    CfgBool* b;
    String* s;
    Array* list;
    Array* names;
    Table* section;

    // Closing the state early lets a test destroy tree variables after every proxy is gone.
    void Close() { state_.reset(); }

private:
    // Declared after root, so the state is closed, and its proxies collected, before the tree is
    // destroyed.
    std::unique_ptr<lua_State, decltype(&lua_close)> state_;
    std::string result_;
};

TEST(LuaConfBinding, ScriptsReadWriteAndFail)
{
    struct Case {
        const char* name;
        const char* code;
        const char* result;  // tostring of the chunk's result
        const char* error;   // suffix of the error text, "" for none
    };
    // Numbers read back as floats, so 7 prints as 7.0, and arrays are zero-based: 1 + 2 * 10 gives
    // 21.0. Writes convert the Lua value to the variable's kind: numeric text becomes a number, a
    // number becomes text, and any value but nil and false is true. An assigned Lua table rebuilds
    // an array but is refused for a table. In the utf8 case the two bytes after the first 'a' are
    // dropped while the complete sequence after 'b' is kept.
    const Case cases[] = {
        {"number", "return cfg.n", "7.0", ""},
        {"boolean", "return cfg.b", "false", ""},
        {"string", "return cfg['s']", "d", ""},
        {"first element is 0", "return cfg.list[0] + cfg.list[1] * 10", "21.0", ""},
        {"nested table", "return cfg.section.x", "1.0", ""},
        {"missing name", "return cfg.zz", "", "variable 'zz' not found"},
        {"number key is its text", "return cfg[1]", "", "variable '1' not found"},
        {"write to missing name", "cfg.zz = 1", "", "variable 'zz' not found"},
        {"numeric text to number", "cfg.n = '42' return cfg.n", "42.0", ""},
        {"non-number to number", "cfg.n = 'abc'", "", "number expected, got string)"},
        {"number to string", "cfg.s = 12 return cfg.s", "12", ""},
        {"table to string", "cfg.s = {}", "", "string expected, got table)"},
        {"zero is true", "cfg.b = 0 return cfg.b", "true", ""},
        {"empty text is true", "cfg.b = '' return cfg.b", "true", ""},
        {"nil is false", "cfg.b = true cfg.b = nil return cfg.b", "false", ""},
        {"utf8 text", "cfg.s = 'a\\xE2\\x82' .. 'b\\xE2\\x82\\xAC' return cfg.s", "ab\xE2\x82\xAC",
         ""},
        {"table replaced", "cfg.section = {}", "", "attempt to modify conf_table"},
        {"table given number", "cfg.section = 5", "", "table expected, got number)"},
        {"array given number", "cfg.list = 5", "", "table expected, got number)"},
        {"index -1", "return cfg.list[-1]", "", "array index is out of range"},
        {"index count", "return cfg.list[2]", "", "array index is out of range"},
        {"index 2^32", "return cfg.list[4294967296]", "", "array index is out of range"},
        {"index 2^32 write", "cfg.list[4294967296] = 1", "", "array index is out of range"},
        {"index not integer", "return cfg.list[0.5]", "", "(number has no integer representation)"},
        {"element write", "cfg.list[1] = 9 return cfg.list[1]", "9.0", ""},
        {"array rebuilt", "cfg.names = {1, 2, 3} return cfg.names[2]", "3.0", ""},
        {"array rebuilt smaller", "cfg.list = {5} return pcall(function() return cfg.list[1] end)",
         "false", ""},
        {"unsupported element kept", "cfg.list = {1, print} return cfg.list[1]", "2.0", ""},
        {"grown past a function", "cfg.list = {1, 2, print, true} return cfg.list[2]", "0.0", ""},
        {"element table", "cfg.list = {{}} cfg.list[0] = 1", "", "attempt to modify conf_table"},
        {"element array", "cfg.list = {{1}} cfg.list[0] = 1", "", "attempt to modify conf_array"},
        {"nested rebuild",
         "cfg.list = {{k = 'v', [1.5] = 0}, {true, 'x'}} return cfg.list[0].k .. cfg.list[1][1]",
         "vx", ""},
        {"pairs in byte order",
         "local t = {} for k, v in pairs(cfg.section) do t[#t + 1] = k .. '=' .. tostring(v) end "
         "return table.concat(t, ',')",
         "B=true,_a=,a=2.0,x=1.0", ""},
        {"next with a foreign key", "local f, t = pairs(cfg.section) return f(t, 'nope')", "",
         "invalid key to 'next'"},
        {"next after the last", "local f, t = pairs(cfg.section) return f(t, 'x')", "", ""},
        {"distinct proxies",
         "return tostring(cfg.section) ~= tostring(cfg.section) and "
         "tostring(cfg.section):sub(1, 12) .. tostring(cfg.list):sub(1, 12)",
         "conf_table: conf_array: ", ""},
        {"wrong receiver", "return getmetatable(cfg).__index({}, 'n')", "",
         "bad argument #1 to '__index' (conf_table expected, got table)"},
        {"cyclic table", "local t = {} t[1] = t cfg.list = t", "",
         "configuration value nested too deeply"},
    };
    // Indexes -1, the count 2, and 2^32 are all out of range, the last showing the bound is
    // checked before narrowing to 32 bits; 0.5 fails Lua's integer conversion. A function in a
    // rebuilt array leaves element 1 at its old 2, and when the array grows past it the slot reads
    // 0. A fresh Harness per case keeps earlier writes away.
    for (const Case& c : cases) {
        Harness h;
        const std::string error = h.Run(c.code);
        if (*c.error) {
            EXPECT_TRUE(EndsWith(error, c.error)) << c.name << ": " << error;
        } else {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(h.Result(), c.result) << c.name;
        }
    }
}

TEST(LuaConfBinding, ArrayRebuildRetypesElements)
{
    Harness h;
    ASSERT_EQ(h.Run("cfg.names = {1, 2, 3}"), "");
    ASSERT_EQ(h.names->Count(), 3u);
    // The rebuild re-typed the former strings to numbers and cut the count from five to three.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(h.names->Get(i, VarAny)->GetType(), VarNumber);
    ASSERT_EQ(h.Run("cfg.names = {}"), "");
    EXPECT_EQ(h.names->Count(), 0u);
}

// Shared tables are copied once per use, but a few levels of sharing would multiply into
// billions of copies: past a budget the rebuild fails as a too deep one does.
TEST(LuaConfBinding, ArrayRebuildCopiesABoundedNumberOfValues)
{
    Harness h;
    // The shared row is copied for each of its two uses; element 1 of the second copy is 2.
    ASSERT_EQ(h.Run("local row = {1, 2} cfg.list = {row, row} return cfg.list[1][1]"), "");
    EXPECT_EQ(h.Result(), "2.0");
    // Forty doublings would reach 2^40 copies of the innermost table, so the rebuild stops at the
    // budget with its own message.
    const std::string error = h.Run("local t = {7} for i = 1, 40 do t = {t, t} end cfg.list = t");
    EXPECT_TRUE(EndsWith(error, "configuration value holds too many values")) << error;
}

TEST(LuaConfBinding, ChangesReachListenersThroughTheSetters)
{
    RecordingListener listener;
    Harness h;
    h.n->Subscribe(&listener);
    h.s->Subscribe(&listener);
    ASSERT_EQ(h.Run("cfg.n = 7 cfg.n = 8 cfg.s = 'd'"), "");
    EXPECT_EQ(listener.Log().size(), 2u);
    h.n->Unsubscribe(&listener);
    h.s->Unsubscribe(&listener);
}

TEST(LuaConfBinding, AProxyOfADestroyedVariableRaises)
{
    Harness h;
    // old keeps the proxy of the nested array built from {1, 2}, whose element 1 is 2.
    ASSERT_EQ(h.Run("cfg.list = {{1, 2}} old = cfg.list[0] return old[1]"), "");
    EXPECT_EQ(h.Result(), "2.0");
    // Emptying list destroys the nested array while the Lua global still refers to its proxy.
    h.list->Resize(0, VarNumber);  // as the program empties a chart list
    EXPECT_TRUE(EndsWith(h.Run("return old[0]"), "attempt to use a destroyed conf_array"));
    EXPECT_TRUE(EndsWith(h.Run("old[0] = 1"), "attempt to use a destroyed conf_array"));
    // tostring still works on a dead proxy; only reads and writes raise.
    EXPECT_EQ(h.Run("return tostring(old):sub(1, 11)"), "");
}

// Were a collected proxy still subscribed, destroying its variable would call freed memory
// (AddressSanitizer reports it).
TEST(LuaConfBinding, CollectedProxiesStopListening)
{
    Harness h;
    // Two collection cycles let the proxies of list and section be finalized before their
    // variables are removed.
    ASSERT_EQ(h.Run("local a = cfg.list local t = cfg.section a, t = nil collectgarbage() "
                    "collectgarbage()"),
              "");
    // Removing the variables now sends destroyed notices, which must find no collected proxy among
    // the listeners.
    EXPECT_TRUE(h.root.RemoveVar(h.list));
    EXPECT_TRUE(h.root.RemoveVar(h.section));
    h.Close();  // the root proxy goes while the tree lives
    h.root.Clear();
}

TEST(LuaConfBinding, TheTreeMayDieBeforeTheState)
{
    // The state is made by hand so it can outlive a tree scoped inside the braces.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    {
        Table root;
        root.AddTable("t");
        luaT_registerconf(L, "cfg", &root);
        ASSERT_EQ(luaL_dostring(L, "keep = cfg.t"), LUA_OK);
    }
    // keep refers to the proxy of a table destroyed with root, so the read must raise rather than
    // touch it.
    EXPECT_NE(luaL_dostring(L, "return keep.x"), LUA_OK);
    EXPECT_TRUE(EndsWith(lua_tostring(L, -1), "attempt to use a destroyed conf_table"));
    lua_close(L);
}

using CatalogueException = OrvException<Config::String&>;

// A listener that refuses every change with a catalogue exception.
struct RefusingListener : IConfVarListener {
    void OnValueChanged(IVar*) override
    {
        // The key passed is the text of the entry's own path, which the test compares against
        // what().
        throw CatalogueException("g_strOrv.address.invalid_format",
                                 *g_strOrv.address.invalid_format);
    }
    void OnAttributesChanged(IVar*) override {}
    void OnVarDestroyed(IVar*) override {}
};

// The exception crosses Lua's frames as a Lua error whose text is the key (so a script's pcall
// sees it) and comes out of the host entry unchanged, after the script has finished.
TEST(LuaConfBinding, AListenerExceptionReachesTheHostEntryAsItself)
{
    struct Case {
        const char* name;
        // Picks the variable to watch from a fresh harness; deep is passed to Subscribe for the
        // containers, whose elements are what the scripts change.
        Var* (*watched)(Harness&);
        bool deep;
        const char* code;
        const char* s;  // cfg.s afterwards (the caught case stores what its pcall saw)
    };
    // s ends as 'x' in the string case because the value is stored before the listener refuses it;
    // in the pcall case the script stores the error text it caught.
    const Case cases[] = {
        {"number", [](Harness& h) -> Var* { return h.n; }, false, "cfg.n = 9", "d"},
        {"boolean", [](Harness& h) -> Var* { return h.b; }, false, "cfg.b = true", "d"},
        {"string", [](Harness& h) -> Var* { return h.s; }, false, "cfg.s = 'x'", "x"},
        {"array element", [](Harness& h) -> Var* { return h.list; }, true, "cfg.list[1] = 5", "d"},
        {"array rebuilt", [](Harness& h) -> Var* { return h.list; }, true,
         "cfg.list = {3, {k = 1}}", "d"},
        {"nested table", [](Harness& h) -> Var* { return h.section; }, true,
         "local section = cfg.section section.x = 2", "d"},
        {"caught by a script pcall", [](Harness& h) -> Var* { return h.n; }, false,
         "local ok, e = pcall(function() cfg.n = 9 end) cfg.s = e",
         "g_strOrv.address.invalid_format"},
    };
    for (const Case& c : cases) {
        Harness h;
        RefusingListener refusing;
        Var* watched = c.watched(h);
        watched->Subscribe(&refusing, c.deep);
        const int top = lua_gettop(h.L());
        // Run must not return normally: the refused write has to surface as the listener's own
        // exception type, not as Lua error text.
        try {
            const std::string error = h.Run(c.code);
            ADD_FAILURE() << c.name << ": nothing thrown, error '" << error << "'";
        } catch (const CatalogueException& e) {
            EXPECT_STREQ(e.what(), "g_strOrv.address.invalid_format") << c.name;
            // GetText points at the entry's own wide text, so the two pointers compare equal.
            EXPECT_EQ(e.GetText(), g_strOrv.address.invalid_format->GetValue().c_str()) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": another exception: " << e.what();
        }
        EXPECT_STREQ(h.s->GetUtf8(), c.s) << c.name;
        // After the throw the stack is back at its height and nothing stays pending, so the same
        // state can run another chunk.
        EXPECT_EQ(lua_gettop(h.L()), top) << c.name;
        EXPECT_FALSE(LuaHasPendingException(h.L())) << c.name;
        watched->Unsubscribe(&refusing);
        // With the listener gone, the same state accepts writes again.
        EXPECT_EQ(h.Run("cfg.n = 10 return cfg.n"), "") << c.name;
        EXPECT_EQ(h.Result(), "10.0") << c.name;
    }
}

TEST(LuaConfBinding, RegisteringAgainReusesTheMetatables)
{
    Harness h;
    Table other;
    other.AddNumber("y", 3);
    luaT_registerconf(h.L(), "cfg2", &other);
    // Both globals share one metatable, and the second tree is read through its own proxy.
    EXPECT_EQ(h.Run("return getmetatable(cfg) == getmetatable(cfg2) and cfg2.y"), "");
    EXPECT_EQ(h.Result(), "3.0");
}

}  // namespace
