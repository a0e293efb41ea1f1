// The script states' find, match, gmatch and gsub, and the library functions
// that charge their work first, against Debian's stock libraries: the same
// results and the same errors for a table of cases.

#include "extensions/scripting/ScriptHost.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace {

// Evaluates `expr` and describes every result (type and value) or the error.
std::string evaluate(lua_State* L, const std::string& expr)
{
    // The expression runs under pcall, so an error becomes the results false and message instead
    // of ending the snippet, and table.pack keeps the count in n so that nil results are not lost.
    // math.type tells 3 from 3.0 and gives nil for other values, where type takes over:
    // string.find("hello", "l+") becomes boolean:true|integer:3|integer:4.
    const std::string code = "local r = table.pack(pcall(function() return " + expr + " end))\n"
                             "local out = {}\n"
                             "for i = 1, r.n do\n"
                             "  local v = r[i]\n"
                             "  out[#out + 1] = (math.type(v) or type(v)) .. ':' .. tostring(v)\n"
                             "end\n"
                             "return table.concat(out, '|')";
    // A failing case is already turned into text by the pcall inside the snippet, so this branch
    // is reached only when the snippet itself does not compile or cannot build its text.
    if (luaL_dostring(L, code.c_str()) != LUA_OK)
        return std::string("harness: ") + lua_tostring(L, -1);
    // Copied before the stack is cleared, because the pointer from lua_tostring is only good while
    // the string is still on the stack.
    std::string out = lua_tostring(L, -1);
    lua_settop(L, 0);
    return out;
}

// Holds one state with the libraries as they come and one with the replacements installed over
// them, so that each case can run in both. The struct owns the two states and closes them at the
// end of the test.
struct States
{
    lua_State* stock = luaL_newstate();
    lua_State* ours = luaL_newstate();
    States()
    {
        // Both states get the same full libraries first, so a difference can come only from the
        // functions installed next.
        luaL_openlibs(stock);
        luaL_openlibs(ours);
        // The installer works with the string table on top of the stack and has to leave the stack
        // balanced, since one pop follows. Lua's string metatable looks methods up in this same
        // table, so calls written as ("hello"):find reach the replacements too.
        lua_getglobal(ours, "string");
        Scripts::installPatternFunctions(ours);
        lua_pop(ours, 1);
        // Runs after the stock libraries are open, and unlike the pattern installer it is given no
        // table on the stack.
        Scripts::installBoundedLibrary(ours);
    }
    ~States()
    {
        lua_close(stock);
        lua_close(ours);
    }
};

TEST(LuaPatterns, AgreeWithTheStockLibrary)
{
    // Both states live through the whole table, so a case must not leave globals behind that a
    // later case could see.
    States s;
    // The ~ delimiter lets a case contain )" freely, and raw strings leave escapes such as \0 and
    // \195 for Lua to read. Some rows sit on both sides of a limit: in the five letters of hello,
    // an empty pattern from position 6 matches and gives 6, 5, while from position 10 it gives
    // nil. The row with 33 captures asks for one more than stock Lua allows.
    const char* cases[] = {
        R"~(string.find("hello world", "o w"))~",
        R"~(string.find("hello world", "o", 6))~",
        R"~(string.find("hello", "l+"))~",
        R"~(string.find("hello", "", 10))~",
        R"~(string.find("hello", "", 6))~",
        R"~(("hello"):find("", -2))~",
        R"~(string.find("a.b", ".", 1, true))~",
        R"~(string.find("a+b", "+", 1, true))~",
        R"~(string.find("a+b", "a+b"))~",
        R"~(string.find("abc", "b", -1))~",
        R"~(string.find("abc", "b", -10))~",
        R"~(string.find("abc", "b", 100))~",
        R"~(string.find("abc", "(b)(c)"))~",
        R"~(string.match("key = value", "(%w+)%s*=%s*(%w+)"))~",
        R"~(string.match("  trim  ", "^%s*(.-)%s*$"))~",
        R"~(string.match("2024-01-05", "(%d+)-(%d+)-(%d+)"))~",
        R"~(string.match("hello", "()ll()"))~",
        R"~(string.match("abc", "()", 4))~",
        R"~(string.match("THE (quick) fox", "%((%a+)%)"))~",
        R"~(string.match("f(a(b)c)d", "%b()"))~",
        R"~(string.match("f(a(b c)d", "%b()"))~",
        R"~(string.match("THE (quick) fox", "%f[%a]%a+", 5))~",
        R"~(string.match("hello", ".-l"))~",
        R"~(string.match("hello", ".*l"))~",
        R"~(string.match("hello", "l?lo"))~",
        R"~(string.match(" x", "%S"))~",
        R"~(string.match("a1_B2", "[%w_]+"))~",
        R"~(string.match("x-y", "[a-]"))~",
        R"~(string.match("[]]", "[]]"))~",
        R"~(string.match("a]", "[^]]"))~",
        R"~(string.match("caf\195\169", "[\128-\255]+"))~",
        R"~(string.match("abab", "(ab)%1"))~",
        R"~(string.match("%", "%%"))~",
        R"~(string.match("a\0b", "%z"))~",
        R"~(string.match("end", "d$"))~",
        R"~(string.match("a$b", "a$b"))~",
        R"~(string.match("^a", "^^a"))~",
        R"~(("x"):rep(300):match(("x?"):rep(300) .. ("x"):rep(300)))~",
        R"~(string.find("abc", "[a-"))~",
        R"~(string.find("abc", "%"))~",
        R"~(string.match("abc", "(a"))~",
        R"~(string.match("abc", "a)"))~",
        R"~(string.match("abab", "%2"))~",
        R"~(string.match("a", "%f"))~",
        R"~(string.match("ab", "%bx"))~",
        R"~(string.find(("a"):rep(40), ("(a)"):rep(33)))~",
        // Patterns led by one required character or class.
        R"~(string.find("hello world", "o%w"))~",
        R"~(string.find("hello world", "o%w", 6))~",
        R"~(string.find("hello world", "o%w", 9))~",
        R"~(string.find("  12 ab", "%d+"))~",
        R"~(string.find("ab", "%d+"))~",
        R"~(string.find("a(b", "%(b"))~",
        R"~(string.find("aab", "a-b"))~",
        R"~(string.find("abc", "c$"))~",
        R"~(string.match("ABC def", "%L+"))~",
        R"~(string.match("x\0y", "%Z+"))~",
        R"~(string.match("--x", "%Ax"))~",
        R"~(string.match("xy", "y?"))~",
        R"~(string.gsub("the 12 dogs ", "%a+", "<%0>"))~",
        R"~(string.gsub("aXbXc", "X", "-", 1))~",
        R"~(string.gsub("  ", "%a+", "x"))~",
        R"~(string.gsub("ab", "b*", "-"))~",
        R"~(string.gsub("hello", "l+", "L", 1))~",
        R"~((function() local t = {} for w in ("one 2 three"):gmatch("%a+") do t[#t + 1] = w end return table.concat(t, ",") end)())~",
        R"~((function() local t = {} for p in ("a1b2"):gmatch("%d()") do t[#t + 1] = p end return table.concat(t, ",") end)())~",
        R"~(string.gsub("hello world", "o", "0"))~",
        R"~(string.gsub("hello world", "(%w+)", "<%1>"))~",
        R"~(string.gsub("hello", "", "-"))~",
        R"~(string.gsub("abc", "%w", "%0%0"))~",
        R"~(string.gsub("abc", "()b", "%1"))~",
        R"~(string.gsub("abc", "b", "%%"))~",
        R"~(string.gsub("abc", "b", "%2"))~",
        R"~(string.gsub("abc", "b", "%x"))~",
        R"~(string.gsub("abc", "b", "x%"))~",
        R"~(string.gsub("hello world", "%w+", {hello = "HI"}))~",
        R"~(string.gsub("abc", ".", {a = 1, b = 2.5}))~",
        R"~(string.gsub("hello world", "%w+", function(w) return #w end))~",
        R"~(string.gsub("hello world", "%w+", function(w) return false end))~",
        R"~(string.gsub("hello world", "(o)(.)", function(a, b) return b .. a end))~",
        R"~(string.gsub("abc", "%w", "x", 2))~",
        R"~(string.gsub("abc", "^a", "x"))~",
        R"~(string.gsub("aaa", "^a", "x"))~",
        R"~(string.gsub("hello", "l", {l = true}))~",
        R"~(string.gsub("abc", "b", 7))~",
        R"~(string.gsub("abc", "b"))~",
        R"~(string.gsub("a,b,,c", ",", ";", 0))~",
        R"~((function() local t = {} for k, v in string.gmatch("a=1, b=2", "(%w+)=(%w+)") do t[#t + 1] = k .. v end return table.concat(t, ",") end)())~",
        R"~((function() local n = 0 for w in ("abc"):gmatch("") do n = n + 1 end return n end)())~",
        R"~((function() local t = {} for p in ("abcabc"):gmatch("()a", 3) do t[#t + 1] = p end return table.concat(t, ",") end)())~",
        R"~((function() local t = {} for w in ("one two  three"):gmatch("%a*") do t[#t + 1] = "[" .. w .. "]" end return table.concat(t) end)())~",
        R"~((function() local t = {} for w in ("abc"):gmatch("^a") do t[#t + 1] = w end return #t end)())~",
        R"~((function() local t = {} for w in ("abc"):gmatch(".", 10) do t[#t + 1] = w end return #t end)())~",
        R"~(string.find(("ab"):rep(100000) .. "abc", ("ab"):rep(50) .. "c", 1, true))~",
        R"~(string.find(("a"):rep(1000), ("a"):rep(999) .. "b", 1, true))~",
        R"~(string.rep("ab", 3, ","))~",
        R"~(string.rep("ab", 0))~",
        R"~(string.rep("ab", -1))~",
        R"~(string.rep())~",
        R"~(("x"):rep({}))~",
        R"~(string.rep("x", 1.5))~",
        R"~(string.format("%5.2f|%-4d|%q|%s", 3.14159, 7, "a\nb", nil))~",
        R"~(string.format("%d", "x"))~",
        R"~(string.format("%100d", 1))~",
        R"~(string.upper("MiXeD"), string.lower("MiXeD"), string.reverse("abc"))~",
        R"~(string.upper())~",
        R"~(table.concat({1, 2, 3}, "-"))~",
        R"~(table.concat({1, 2, 3}, "-", 2, 3))~",
        R"~(table.concat({1, {}, 3}, "-"))~",
        R"~(table.concat({}, "-", 1, 3))~",
        R"~(table.unpack({1, 2, 3}, 2))~",
        R"~(table.unpack({1, 2, 3}, 1, 1e8))~",
        R"~(table.move({1, 2, 3}, 1, 3, 2)[3])~",
        R"~(table.move({1, 2, 3}, 1, math.maxinteger, 2))~",
        R"~(table.move())~",
        R"~((function() local t = {3, 1, 2} table.sort(t) return t[1], t[2], t[3] end)())~",
        R"~(table.sort({3, "a", 1}))~",
    };
    // No expected values are written down: the stock library's answer is the expectation, so the
    // replacements must match result types, argument errors and message wording. Rows such as
    // table.unpack with 1e8 must fail at once in both states instead of doing the work.
    for (const char* c : cases)
        EXPECT_EQ(evaluate(s.ours, c), evaluate(s.stock, c)) << c;
}

} // namespace
