// string.find, match, gmatch and gsub for script states: Lua's pattern
// language, matched by our own backtracking matcher, which reports its steps
// to the host's guard so a runaway pattern is stopped by the budget.
//
// Errors leave through luaL_error (a longjmp), so nothing here owns memory
// or has a destructor while the matcher runs.

#include "extensions/scripting/ScriptHost.h"

#include <lua.hpp>

#include <cctype>
#include <ctype.h>
#include <cstring>

namespace Scripts {

namespace {

// Matches Lua patterns against subject strings and returns positions, captures or rewritten text
// to scripts. Each pattern search fills a Matcher with prepare(), then tries start positions from
// left to right, calling restart() before each doMatch(). doMatch() walks the pattern in a loop
// and recurses for captures and quantifiers, so backtracking is a null return to the caller.
// Captures live in the Matcher and must be pushed before the next restart(). leadOf() and
// skipToLead() pass over positions that cannot start a match, and a find without special
// characters bypasses the matcher.
constexpr char kEsc = '%';
constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;
// Negative lengths mark capture states: opened but not yet closed, and "()", which records a
// position. Real lengths are zero or more, so they cannot collide with these.
constexpr ptrdiff_t kUnfinished = -1;
constexpr ptrdiff_t kPosition = -2;

// The pointers borrow the memory of Lua strings, which must stay reachable while the Matcher is in
// use. level counts the captures opened so far, closed or not; depth is the recursion still
// allowed; steps is the work since the last charge.
struct Matcher
{
    const char* src;
    const char* srcEnd;
    const char* patEnd;
    lua_State* L;
    const WorkMeter* meter;
    int depth;
    int level;
    unsigned steps;
    struct {
        const char* start;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

void prepare(Matcher& m, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    m.L = L;
    m.meter = workMeterOf(L);
    m.depth = kMaxDepth;
    m.src = s;
    m.srcEnd = s + ls;
    m.patEnd = p + lp;
    m.level = 0;
    m.steps = 0;
}

// steps is left alone, so many short attempts at successive positions still add up to a charge.
void restart(Matcher& m)
{
    m.level = 0;
    m.depth = kMaxDepth;
}

void step(Matcher& m)
{
    // Work is charged in batches of kPatternSteps, which spares a meter call for each pattern
    // item. Without a meter the count just starts over.
    if (++m.steps >= unsigned(kPatternSteps)) {
        m.steps = 0;
        if (m.meter)
            m.meter->charge(m.L, kPatternSteps, true);
    }
}

// Searches from the newest capture back, so ')' closes the innermost open one. In "(a(b)c)" the
// first ')' finds index 1 and the second finds index 0.
int openCapture(Matcher& m)
{
    int level = m.level;
    for (level--; level >= 0; level--)
        if (m.capture[level].len == kUnfinished)
            return level;
    return luaL_error(m.L, "invalid pattern capture");
}

// c is the digit character: '1' gives index 0, and '0' gives -1 and is refused. A capture that is
// still open is refused too, as in "(a%1)".
int captureIndex(Matcher& m, int c)
{
    const int l = c - '1';
    if (l < 0 || l >= m.level || m.capture[l].len == kUnfinished)
        return luaL_error(m.L, "invalid capture index %%%d", l + 1);
    return l;
}

// The end of the single-character class at p.
const char* classEnd(Matcher& m, const char* p)
{
    const char c = *p++;
    if (c == kEsc) {
        if (p == m.patEnd)
            luaL_error(m.L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (*p == '^')
            p++;
        // The body runs once before ']' is looked for, so a ']' right after "[" or "[^" is an
        // ordinary member and "[]]" is a set of one character. Reading *p at patEnd is allowed
        // because Lua strings end in a zero byte.
        do {
            if (p == m.patEnd)
                luaL_error(m.L, "malformed pattern (missing ']')");
            const char d = *p++;
            if (d == kEsc && p < m.patEnd)
                p++;
        } while (*p != ']');
        return p + 1;
    }
    return p;
}

// The C library's class table of the current locale, the one its isalpha and
// friends read (called through it directly: the functions are not inlined).
const unsigned short* ctypeTable()
{
    return *__ctype_b_loc();
}

// c must come from an unsigned char, or bytes above 127 could arrive negative. cl is the character
// after '%': a non-letter stands for itself, so "%." matches a dot, and so does a letter that
// names no class.
bool classMatches(int c, int cl)
{
    const bool letter = (cl >= 'a' && cl <= 'z') || (cl >= 'A' && cl <= 'Z');
    if (!letter)
        return cl == c;
    unsigned short mask;
    switch (cl | 0x20) {
    case 'a': mask = _ISalpha; break;
    case 'c': mask = _IScntrl; break;
    case 'd': mask = _ISdigit; break;
    case 'g': mask = _ISgraph; break;
    case 'l': mask = _ISlower; break;
    case 'p': mask = _ISpunct; break;
    case 's': mask = _ISspace; break;
    case 'u': mask = _ISupper; break;
    case 'w': mask = _ISalnum; break;
    case 'x': mask = _ISxdigit; break;
    case 'z': return (c == 0) == (cl == 'z'); // the old name of "\0"
    default: return cl == c;
    }
    const bool yes = (ctypeTable()[c] & mask) != 0;
    // An upper-case letter negates the class. For %D and '7' the digit bit is set, yes is true and
    // the answer is false.
    return cl >= 'a' ? yes : !yes;
}

// p at '[', end at the closing ']'.
bool setMatches(int c, const char* p, const char* end)
{
    bool want = true;
    if (*(p + 1) == '^') {
        want = false;
        p++;
    }
    while (++p < end) {
        if (*p == kEsc) {
            p++;
            if (classMatches(c, static_cast<unsigned char>(*p)))
                return want;
        } else if (*(p + 1) == '-' && p + 2 < end) {
            // A range includes both ends and compares bytes. The p + 2 < end condition leaves a
            // '-' just before the closing bracket literal, so "[a-]" matches 'a' or '-'.
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
                return want;
        } else if (static_cast<unsigned char>(*p) == c) {
            return want;
        }
    }
    return !want;
}

bool singleMatches(Matcher& m, const char* s, const char* p, const char* ep)
{
    // No item matches at the end of the subject, not even '.', and *s is not read there.
    if (s >= m.srcEnd)
        return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.': return true;
    case kEsc: return classMatches(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return setMatches(c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* doMatch(Matcher& m, const char* s, const char* p);

const char* balance(Matcher& m, const char* s, const char* p)
{
    if (p >= m.patEnd - 1)
        luaL_error(m.L, "malformed pattern (missing arguments to '%%b')");
    if (s >= m.srcEnd || *s != *p)
        return nullptr;
    const char open = *p, close = *(p + 1);
    int depth = 1;
    while (++s < m.srcEnd) {
        // close is tested before open, so with two equal delimiters the next one ends the match.
        // For "%b()" on "(a(b)c)x" the depth goes 1, 2, 1, 0 and the result points at 'x'.
        if (*s == close) {
            if (--depth == 0)
                return s + 1;
        } else if (*s == open) {
            depth++;
        }
    }
    return nullptr;
}

// Takes the longest run, then gives back one repetition at a time until the rest of the pattern,
// after the quantifier at ep, matches. For "a*ab" on "aaab" n starts at 3, where "ab" fails
// against "b", and succeeds at 2.
const char* greedy(Matcher& m, const char* s, const char* p, const char* ep)
{
    ptrdiff_t n = 0;
    while (singleMatches(m, s + n, p, ep))
        n++;
    for (; n >= 0; n--) {
        if (const char* r = doMatch(m, s + n, ep + 1))
            return r;
    }
    return nullptr;
}

// Tries the rest of the pattern first and takes one more character only when that fails, so "<.->"
// on "<a><b>" ends at the first '>'.
const char* lazy(Matcher& m, const char* s, const char* p, const char* ep)
{
    for (;;) {
        if (const char* r = doMatch(m, s, ep + 1))
            return r;
        if (!singleMatches(m, s, p, ep))
            return nullptr;
        s++;
    }
}

const char* beginCapture(Matcher& m, const char* s, const char* p, ptrdiff_t what)
{
    if (m.level >= kMaxCaptures)
        luaL_error(m.L, "too many captures");
    m.capture[m.level].start = s;
    m.capture[m.level].len = what;
    m.level++;
    // The whole rest of the pattern is matched inside this call, so a failure can drop the capture
    // before an earlier choice is tried again.
    const char* r = doMatch(m, s, p);
    if (!r)
        m.level--;
    return r;
}

const char* finishCapture(Matcher& m, const char* s, const char* p)
{
    const int l = openCapture(m);
    m.capture[l].len = s - m.capture[l].start;
    const char* r = doMatch(m, s, p);
    // Reopening lets an earlier quantifier retry with another closing point. For "(a*)ab" on
    // "aaab" the capture closes with length 3, fails, reopens and closes with length 2. Left
    // closed, the second ')' would find no open capture and raise an error.
    if (!r)
        m.capture[l].len = kUnfinished;
    return r;
}

const char* backReference(Matcher& m, const char* s, int c)
{
    const int l = captureIndex(m, c);
    const size_t len = size_t(m.capture[l].len);
    // A position capture's length turns into a huge size_t, so this comparison fails and memcmp is
    // not reached. An empty capture matches without consuming anything.
    if (size_t(m.srcEnd - s) >= len && std::memcmp(m.capture[l].start, s, len) == 0)
        return s + len;
    return nullptr;
}

// Matches the pattern from p against the subject from s; the end of the
// match, or null.
const char* doMatch(Matcher& m, const char* s, const char* p)
{
    // Each nested call uses one level, and the 201st raises the error, which bounds the C stack.
    // Ordinary exits must break out of the loop so that the level is given back at the bottom.
    if (m.depth-- == 0)
        luaL_error(m.L, "pattern too complex");
    for (;;) {
        step(m);
        if (p == m.patEnd)
            break;
        if (*p == '(') {
            // The nested call has already matched the rest of the pattern, so its result is final
            // and the loop ends.
            s = *(p + 1) == ')' ? beginCapture(m, s, p + 2, kPosition) : beginCapture(m, s, p + 1, kUnfinished);
            break;
        }
        if (*p == ')') {
            s = finishCapture(m, s, p + 1);
            break;
        }
        // '$' is an anchor only as the last pattern character; elsewhere it is matched literally.
        if (*p == '$' && p + 1 == m.patEnd) {
            s = s == m.srcEnd ? s : nullptr;
            break;
        }
        // A lone '%' at the end skips this block and reaches classEnd(), which raises the error.
        if (*p == kEsc && p + 1 < m.patEnd) {
            const char next = *(p + 1);
            if (next == 'b') {
                s = balance(m, s, p + 2);
                if (s) {
                    p += 4;
                    continue;
                }
                break;
            }
            if (next == 'f') {
                p += 2;
                if (*p != '[')
                    luaL_error(m.L, "missing '[' after '%%f' in pattern");
                const char* ep = classEnd(m, p);
                // Both ends of the subject count as a zero byte, and the test consumes nothing.
                // "%f[%w]" matches at the start of "hi": before is 0, outside the set, and at is
                // 'h', inside it.
                const int before = s == m.src ? 0 : static_cast<unsigned char>(*(s - 1));
                const int at = s < m.srcEnd ? static_cast<unsigned char>(*s) : 0;
                if (!setMatches(before, p, ep - 1) && setMatches(at, p, ep - 1)) {
                    p = ep;
                    continue;
                }
                s = nullptr;
                break;
            }
            if (std::isdigit(static_cast<unsigned char>(next))) {
                s = backReference(m, s, static_cast<unsigned char>(next));
                if (s) {
                    p += 2;
                    continue;
                }
                break;
            }
        }
        // A single-character class, maybe with a quantifier.
        const char* ep = classEnd(m, p);
        const char q = ep < m.patEnd ? *ep : '\0';
        // '*', '?' and '-' accept zero repetitions, so matching goes on after the quantifier. '+'
        // is absent because it needs at least one.
        if (!singleMatches(m, s, p, ep)) {
            if (q == '*' || q == '?' || q == '-') {
                p = ep + 1;
                continue;
            }
            s = nullptr;
            break;
        }
        if (q == '?') {
            // Taking the character is tried first; the loop goes on without it only when the rest
            // then fails.
            if (const char* r = doMatch(m, s + 1, ep + 1)) {
                s = r;
                break;
            }
            p = ep + 1;
            continue;
        }
        if (q == '+') {
            // The one required character is already matched, so the run is counted from s + 1 and
            // may be empty.
            s = greedy(m, s + 1, p, ep);
            break;
        }
        if (q == '*') {
            s = greedy(m, s, p, ep);
            break;
        }
        if (q == '-') {
            s = lazy(m, s, p, ep);
            break;
        }
        s++;
        p = ep;
    }
    m.depth++;
    return s;
}

// --- results ---

// Pushes capture i (or the whole match when there are none and i is 0);
// answers the length, or kPosition when a position was pushed.
void pushCapture(Matcher& m, int i, const char* s, const char* e)
{
    // With no captures, index 0 stands for the whole match, so "%1" in a gsub replacement then
    // acts like "%0".
    if (i >= m.level) {
        if (i != 0)
            luaL_error(m.L, "invalid capture index %%%d", i + 1);
        lua_pushlstring(m.L, s, size_t(e - s));
        return;
    }
    const ptrdiff_t len = m.capture[i].len;
    if (len == kUnfinished)
        luaL_error(m.L, "unfinished capture");
    if (len == kPosition)
        lua_pushinteger(m.L, lua_Integer(m.capture[i].start - m.src) + 1);
    else
        lua_pushlstring(m.L, m.capture[i].start, size_t(len));
}

int pushCaptures(Matcher& m, const char* s, const char* e, bool wholeIfNone)
{
    // find passes false because it has already pushed the start and end positions.
    const int n = (m.level == 0 && wholeIfNone) ? 1 : m.level;
    luaL_checkstack(m.L, n, "too many captures");
    for (int i = 0; i < n; i++)
        pushCapture(m, i, s, e);
    return n;
}

// Yields a 1-based index. With length 5, -2 gives 4 and -9 is clamped to 1; a position past the
// end comes back unclamped, so callers must test for it.
size_t startIndex(lua_Integer pos, size_t len)
{
    if (pos > 0)
        return size_t(pos);
    if (pos == 0)
        return 1;
    if (pos < -lua_Integer(len))
        return 1;
    return size_t(lua_Integer(len) + pos + 1);
}

bool hasSpecials(const char* p, size_t lp)
{
    static const char specials[] = "^$*+?.([%-";
    for (size_t i = 0; i < lp; i++)
        if (std::memchr(specials, p[i], sizeof specials - 1))
            return true;
    return false;
}

// Linear in the text (glibc's two-way search, up to about 4 ns a byte when the
// needle nearly matches everywhere), charged a quarter instruction a byte.
const char* plainFind(lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    if (lp == 0)
        return s;
    if (lp > ls)
        return nullptr;
    // Texts up to this size go uncharged; their charge would be kHookEvery at most.
    if (const WorkMeter* meter = workMeterOf(L); meter && ls > size_t(kHookEvery) * 4)
        meter->charge(L, int64_t(ls / 4), false);
    return static_cast<const char*>(memmem(s, ls, p, lp));
}

// A pattern whose first item is one required character (a literal, or a
// class such as %a, not followed by '*', '?' or '-'): positions where that
// character does not occur cannot start a match and are skipped outside the
// matcher.
struct Lead
{
    int kind = 0; // 0 none, 1 literal, 2 class
    int c = 0;
};

Lead leadOf(const char* p, size_t lp)
{
    static const char specials[] = "^$*+?.([%-)";
    Lead lead;
    size_t width = 1;
    if (lp == 0)
        return lead;
    if (p[0] == kEsc) {
        // "%b", "%f" and back references do not stand for one required character, and a lone '%'
        // is left for the matcher to report.
        if (lp < 2 || p[1] == 'b' || p[1] == 'f' || (p[1] >= '0' && p[1] <= '9'))
            return lead;
        width = 2;
        lead = { 2, static_cast<unsigned char>(p[1]) };
    } else if (!std::memchr(specials, p[0], sizeof specials - 1)) {
        lead = { 1, static_cast<unsigned char>(p[0]) };
    } else {
        return lead;
    }
    // '+' keeps the lead, since it still needs one occurrence.
    if (width < lp && (p[width] == '*' || p[width] == '?' || p[width] == '-'))
        return {};
    return lead;
}

// The first position from s on where the lead matches, or end.
const char* skipToLead(const Lead& lead, const char* s, const char* end)
{
    if (lead.kind == 1) {
        const void* hit = std::memchr(s, lead.c, size_t(end - s));
        return hit ? static_cast<const char*>(hit) : end;
    }
    while (s < end && !classMatches(static_cast<unsigned char>(*s), lead.c))
        s++;
    return s;
}

int findOrMatch(lua_State* L, bool find)
{
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = startIndex(luaL_optinteger(L, 3, 1), ls) - 1;
    // An init equal to the length is still tried, because an empty match can sit at the end. For
    // "abc", position 4 is tried and position 5 gives nil.
    if (init > ls) {
        lua_pushnil(L);
        return 1;
    }
    // A true fourth argument makes special characters literal: find("a.b", ".", 1, true) gives 2
    // and 2.
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, lp))) {
        if (const char* at = plainFind(L, s + init, ls - init, p, lp)) {
            lua_pushinteger(L, lua_Integer(at - s) + 1);
            lua_pushinteger(L, lua_Integer(at - s + lp));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    Matcher m;
    const bool anchored = lp > 0 && *p == '^';
    if (anchored) {
        p++;
        lp--;
    }
    // The matcher gets the whole subject, not just the part from init, so position captures count
    // from its start and "%f" can see the character before init.
    prepare(m, L, s, ls, p, lp);
    const Lead lead = anchored ? Lead {} : leadOf(p, lp);
    const char* from = s + init;
    // from may reach srcEnd, so "x*" matches an empty subject. An anchored pattern gets a single
    // attempt.
    do {
        if (lead.kind) {
            from = skipToLead(lead, from, m.srcEnd);
            if (from == m.srcEnd)
                break;
        }
        restart(m);
        if (const char* e = doMatch(m, from, p)) {
            if (find) {
                // The end is inclusive, so an empty match at the start gives 1 and 0.
                lua_pushinteger(L, lua_Integer(from - s) + 1);
                lua_pushinteger(L, lua_Integer(e - s));
                return pushCaptures(m, nullptr, nullptr, false) + 2;
            }
            return pushCaptures(m, from, e, true);
        }
    } while (from++ < m.srcEnd && !anchored);
    lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L)
{
    return findOrMatch(L, true);
}

int strMatch(lua_State* L)
{
    return findOrMatch(L, false);
}

// Lives in a Lua userdata, which is freed without running a C++ destructor, so its members must
// not need one.
struct GmatchState
{
    const char* from;
    const char* pattern;
    const char* lastMatch;
    Lead lead;
    Matcher m;
};

int gmatchNext(lua_State* L)
{
    auto* g = static_cast<GmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    // The iterator may be called from another coroutine than the one that created it, and results
    // and errors belong to the caller's state.
    g->m.L = L;
    for (const char* from = g->from; from <= g->m.srcEnd; from++) {
        if (g->lead.kind) {
            from = skipToLead(g->lead, from, g->m.srcEnd);
            if (from == g->m.srcEnd)
                break;
        }
        restart(g->m);
        const char* e = doMatch(g->m, from, g->pattern);
        // Refuses an empty match right where the previous one ended. "a*" on "ab" yields "a",
        // skips the empty match at 'b' and then yields the empty one at the end.
        if (e && e != g->lastMatch) {
            g->from = g->lastMatch = e;
            return pushCaptures(g->m, from, e, true);
        }
    }
    return 0;
}

int strGmatch(lua_State* L)
{
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    size_t init = startIndex(luaL_optinteger(L, 3, 1), ls) - 1;
    // Puts from beyond srcEnd, so the iterator ends without trying even an empty match.
    if (init > ls)
        init = ls + 1;
    // Trimming leaves the two strings and the new userdata as the closure's upvalues 1 to 3.
    // Holding the strings there keeps the memory behind the Matcher's pointers alive between
    // calls.
    lua_settop(L, 2);
    auto* g = static_cast<GmatchState*>(lua_newuserdatauv(L, sizeof(GmatchState), 0));
    prepare(g->m, L, s, ls, p, lp);
    g->from = s + init;
    // A leading '^' is not stripped here, so in gmatch it matches a literal '^'.
    g->pattern = p;
    g->lastMatch = nullptr;
    g->lead = leadOf(p, lp);
    lua_pushcclosure(L, gmatchNext, 3);
    return 1;
}

void appendReplacement(Matcher& m, luaL_Buffer& b, const char* s, const char* e)
{
    lua_State* L = m.L;
    size_t l = 0;
    const char* r = lua_tolstring(L, 3, &l);
    const char* end = r + l;
    for (;;) {
        const char* esc = static_cast<const char*>(std::memchr(r, kEsc, size_t(end - r)));
        if (!esc)
            break;
        luaL_addlstring(&b, r, size_t(esc - r));
        r = esc + 1;
        if (r < end && *r == kEsc) {
            luaL_addchar(&b, kEsc);
        } else if (r < end && std::isdigit(static_cast<unsigned char>(*r))) {
            if (*r == '0') {
                luaL_addlstring(&b, s, size_t(e - s));
            } else {
                pushCapture(m, *r - '1', s, e);
                // A position capture is an integer, so a string form is pushed above it and the
                // original removed, leaving one string on top for luaL_addvalue().
                luaL_tolstring(L, -1, nullptr);
                lua_remove(L, -2);
                luaL_addvalue(&b);
            }
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEsc);
        }
        r++;
    }
    luaL_addlstring(&b, r, size_t(end - r));
}

// Adds the replacement of one match; false when the match was kept as is.
void appendValue(Matcher& m, luaL_Buffer& b, const char* s, const char* e, int kind)
{
    lua_State* L = m.L;
    // A function receives all captures, while a table is indexed with the first one. Without
    // captures both get the whole match.
    if (kind == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int n = pushCaptures(m, s, e, true);
        lua_call(L, n, 1);
    } else if (kind == LUA_TTABLE) {
        pushCapture(m, 0, s, e);
        lua_gettable(L, 3);
    } else {
        appendReplacement(m, b, s, e);
        return;
    }
    // nil or false keeps the matched text, yet the match still counts, since strGsub() increments
    // n before this call.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(&b, s, size_t(e - s));
        return;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(&b);
}

int strGsub(lua_State* L)
{
    size_t ls = 0, lp = 0;
    const char* src = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastMatch = nullptr;
    const int kind = lua_type(L, 3);
    // The default leaves room for an empty match at each position and at the end: 4 for "abc".
    const lua_Integer maxN = luaL_optinteger(L, 4, lua_Integer(ls) + 1);
    luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TTABLE || kind == LUA_TFUNCTION, 3,
                     "string/function/table");
    const bool anchored = lp > 0 && *p == '^';
    if (anchored) {
        p++;
        lp--;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    Matcher m;
    prepare(m, L, src, ls, p, lp);
    const Lead lead = anchored ? Lead {} : leadOf(p, lp);
    lua_Integer n = 0;
    while (n < maxN) {
        if (lead.kind) {
            const char* at = skipToLead(lead, src, m.srcEnd);
            // The skipped text must be copied before src moves, or it would be missing from the
            // result.
            luaL_addlstring(&b, src, size_t(at - src));
            src = at;
            if (src == m.srcEnd)
                break;
        }
        restart(m);
        const char* e = doMatch(m, src, p);
        // Comparing with lastMatch prevents a second, empty replacement at the end of a match.
        // With "%w*" on "abc" and "x", the first match takes all three characters; the empty one
        // at the end is refused, giving "x" and 1.
        if (e && e != lastMatch) {
            n++;
            appendValue(m, b, src, e, kind);
            src = lastMatch = e;
        } else if (src < m.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchored)
            break;
    }
    // Copies the text after the last match, including what remains when maxN or the anchor ended
    // the loop.
    luaL_addlstring(&b, src, size_t(m.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

// Expects the table that receives the functions on top of the stack and leaves it there.
void installPatternFunctions(lua_State* L)
{
    const luaL_Reg fns[] = {
        { "find", strFind }, { "match", strMatch }, { "gmatch", strGmatch }, { "gsub", strGsub }, { nullptr, nullptr }
    };
    luaL_setfuncs(L, fns, 0);
}

} // namespace Scripts
