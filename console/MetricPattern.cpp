#include "console/MetricPattern.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <lua.hpp>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::string_view kLuaPatternCharacters = "^$()%[]+-?";
// The characters whose presence makes string.find read a pattern at all.
constexpr std::string_view kLuaSpecials = "^$*+?.([%-";
// Lua refuses a pattern with more captures than this ("too many captures").
constexpr size_t kLuaMaxCaptures = 32;
// Lua's matcher raises "pattern too complex" when its recursion passes this depth.
constexpr int kLuaMaxMatchDepth = 200;
// Node visits allowed per (URI position x pattern byte): far above what a pattern without
// back-references can use, so only entries that would blow up ever reach it.
constexpr size_t kVisitsPerCell = 64;

// The leftmost place at or after from where piece matches ("." matches any character); npos
// when there is none.
size_t FindPiece(std::string_view text, std::string_view piece, size_t from)
{
    if (piece.size() > text.size()) return std::string_view::npos;
    for (size_t at = from; at + piece.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < piece.size() && (piece[i] == '.' || piece[i] == text[at + i])) ++i;
        if (i == piece.size()) return at;
    }
    return std::string_view::npos;
}

// ---- The Lua pattern, read item by item as Lua's matcher meets them

enum class ItemKind : uint8_t {
    kSingle,           // a character class with an optional suffix ? * + -
    kOpenCapture,      // "("
    kPositionCapture,  // "()"
    kCloseCapture,     // ")"
    kEndAnchor,        // "$" as the last byte
    kBalance,          // "%bxy"
    kFrontier,         // "%f[set]"
    kBackReference,    // "%1" .. "%9"
    kError,            // Lua raises this item's message when a match reaches it
    kEnd,
};

struct Item {
    explicit Item(ItemKind itemKind) : kind(itemKind) {}
    ItemKind kind;
    char suffix = 0;          // kSingle: 0, '?', '*', '+' or '-'
    size_t begin = 0;         // kSingle, kFrontier: the class, [begin, end) of the pattern
    size_t end = 0;           // for a set, end - 1 is its "]"
    size_t capture = 0;       // the capture opened, closed or referred to
    size_t openCaptures = 0;  // captures opened before this item
    std::string error;        // kError
};

constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;

bool MatchClass(int c, int cl)
{
    int res;
    switch (std::tolower(cl)) {
    case 'a':
        res = std::isalpha(c);
        break;
    case 'c':
        res = std::iscntrl(c);
        break;
    case 'd':
        res = std::isdigit(c);
        break;
    case 'g':
        res = std::isgraph(c);
        break;
    case 'l':
        res = std::islower(c);
        break;
    case 'p':
        res = std::ispunct(c);
        break;
    case 's':
        res = std::isspace(c);
        break;
    case 'u':
        res = std::isupper(c);
        break;
    case 'w':
        res = std::isalnum(c);
        break;
    case 'x':
        res = std::isxdigit(c);
        break;
    case 'z':
        res = c == 0;
        break;
    default:
        return cl == c;
    }
    return std::islower(cl) ? res != 0 : res == 0;
}

class LuaPattern {
public:
    // pattern without its anchor
    explicit LuaPattern(std::string_view pattern) : p_(pattern) { Parse(); }

    const std::vector<Item>& Items() const { return items_; }
    // A capture is still open at the end: Lua finds a match and then refuses to return it.
    bool HasUnfinishedCapture() const { return unfinished_; }
    size_t Size() const { return p_.size(); }

    // c (a byte of the URI, or 0 past its end) against the set whose "[" is at open and "]"
    // at close.
    bool MatchSet(int c, size_t open, size_t close) const
    {
        bool sig = true;
        size_t at = open;
        if (p_[at + 1] == '^') {
            sig = false;
            ++at;
        }
        while (++at < close) {
            const auto byte = static_cast<unsigned char>(p_[at]);
            if (byte == '%') {
                ++at;
                if (MatchClass(c, static_cast<unsigned char>(p_[at]))) return sig;
            } else if (p_[at + 1] == '-' && at + 2 < close) {
                at += 2;
                if (byte <= c && c <= static_cast<unsigned char>(p_[at])) return sig;
            } else if (byte == c) {
                return sig;
            }
        }
        return !sig;
    }

    bool MatchSingle(const Item& item, std::string_view uri, size_t s) const
    {
        if (s >= uri.size()) return false;
        const int c = static_cast<unsigned char>(uri[s]);
        switch (p_[item.begin]) {
        case '.':
            return true;
        case '%':
            return MatchClass(c, static_cast<unsigned char>(p_[item.begin + 1]));
        case '[':
            return MatchSet(c, item.begin, item.end - 1);
        default:
            return static_cast<unsigned char>(p_[item.begin]) == c;
        }
    }

    char BalanceOpen(const Item& item) const { return p_[item.begin]; }
    char BalanceClose(const Item& item) const { return p_[item.begin + 1]; }

private:
    // Past the class that starts at at; false (with the error item added) when Lua would call
    // the pattern malformed there.
    bool ClassEnd(size_t& at)
    {
        const char c = p_[at++];
        if (c == '%') {
            if (at == p_.size()) return Fail("malformed pattern (ends with '%')");
            ++at;
            return true;
        }
        if (c == '[') {
            if (at < p_.size() && p_[at] == '^') ++at;
            do {
                if (at == p_.size()) return Fail("malformed pattern (missing ']')");
                if (p_[at++] == '%' && at < p_.size()) ++at;
            } while (at == p_.size() || p_[at] != ']');
            ++at;
        }
        return true;
    }

    bool Fail(const char* message)
    {
        Item item(ItemKind::kError);
        item.error = message;
        Add(std::move(item));
        return false;
    }

    void Add(Item item)
    {
        item.openCaptures = level_;
        items_.push_back(std::move(item));
    }

    void Parse()
    {
        size_t at = 0;
        const size_t n = p_.size();
        while (at < n) {
            const char c = p_[at];
            const char next = at + 1 < n ? p_[at + 1] : '\0';
            if (c == '(') {
                if (level_ >= kLuaMaxCaptures) return void(Fail("too many captures"));
                const bool position = next == ')';
                Item item(position ? ItemKind::kPositionCapture : ItemKind::kOpenCapture);
                item.capture = level_;
                Add(item);
                closed_[level_++] = position;
                at += position ? 2 : 1;
            } else if (c == ')') {
                size_t l = level_;
                while (l > 0 && closed_[l - 1]) --l;
                if (l == 0) return void(Fail("invalid pattern capture"));
                Item item(ItemKind::kCloseCapture);
                item.capture = l - 1;
                Add(item);
                closed_[l - 1] = true;
                ++at;
            } else if (c == '$' && at + 1 == n) {
                Add(Item(ItemKind::kEndAnchor));
                ++at;
            } else if (c == '%' && next == 'b') {
                if (at + 2 >= n - 1)
                    return void(Fail("malformed pattern (missing arguments to '%b')"));
                Item item(ItemKind::kBalance);
                item.begin = at + 2;
                Add(item);
                at += 4;
            } else if (c == '%' && next == 'f') {
                at += 2;
                if (at >= n || p_[at] != '[')
                    return void(Fail("missing '[' after '%f' in pattern"));
                Item item(ItemKind::kFrontier);
                item.begin = at;
                if (!ClassEnd(at)) return;
                item.end = at;
                Add(item);
            } else if (c == '%' && next >= '0' && next <= '9') {
                const int l = next - '1';
                if (l < 0 || static_cast<size_t>(l) >= level_ || !closed_[static_cast<size_t>(l)]) {
                    return void(Fail(("invalid capture index %" + std::to_string(l + 1)).c_str()));
                }
                Item item(ItemKind::kBackReference);
                item.capture = static_cast<size_t>(l);
                Add(item);
                at += 2;
            } else {
                Item item(ItemKind::kSingle);
                item.begin = at;
                if (!ClassEnd(at)) return;
                item.end = at;
                if (at < n && std::strchr("?*+-", p_[at]) && p_[at] != '\0') item.suffix = p_[at++];
                Add(item);
            }
        }
        Add(Item(ItemKind::kEnd));
        unfinished_ = std::find(closed_, closed_ + level_, false) != closed_ + level_;
    }

    std::string_view p_;
    std::vector<Item> items_;
    size_t level_ = 0;
    bool closed_[kLuaMaxCaptures] = {};  // a position capture counts as closed
    bool unfinished_ = false;
};

// ---- Matching: Lua's own search order, each dead end remembered

enum class Verdict { kNoMatch, kMatch, kError };

struct Outcome {
    Verdict verdict;
    std::string error;
};

// Lua's matcher tries the same (item, URI position) again and again on different paths; a
// pure function of them (plus the captures that back-references read and, for patterns deep
// enough to reach Lua's limit, the recursion depth) fails the same way every time, so each
// failure is visited once. The order of the search, and so which error or match comes first,
// stays Lua's.
class Matcher {
public:
    Matcher(const LuaPattern& pattern, std::string_view uri) : pattern_(pattern), uri_(uri)
    {
        const std::vector<Item>& items = pattern.Items();
        // Depth grows by one per capture item and per quantified class on a path.
        size_t deepest = 1;
        for (const Item& item : items) {
            if (item.kind == ItemKind::kOpenCapture || item.kind == ItemKind::kPositionCapture ||
                item.kind == ItemKind::kCloseCapture || item.suffix != 0)
                ++deepest;
        }
        trackDepth_ = deepest > static_cast<size_t>(kLuaMaxMatchDepth);
        for (const Item& item : items) {
            if (item.kind == ItemKind::kBackReference) referenced_[item.capture] = true;
        }
        visitLimit_ = kVisitsPerCell * (uri.size() + 2) * (pattern.Size() + 1);
    }

    Outcome Find(bool anchored)
    {
        for (size_t start = 0; start <= uri_.size(); ++start) {
            Outcome outcome = Search(start);
            if (outcome.verdict != Verdict::kNoMatch || anchored) return outcome;
        }
        return {Verdict::kNoMatch, {}};
    }

private:
    enum class Node : uint8_t { kItem, kGreedy, kLazy };

    struct Frame {
        Node node;
        uint8_t phase;
        uint32_t item;
        size_t s;
        int depth;
        ptrdiff_t savedInit;
        ptrdiff_t savedLength;
    };

    struct Capture {
        ptrdiff_t init = 0;
        ptrdiff_t length = kCaptureUnfinished;
    };

    std::string Key(const Frame& f) const
    {
        std::string key;
        auto append = [&key](auto value) {
            key.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        append(static_cast<uint8_t>(f.node));
        append(f.item);
        append(f.s);
        if (trackDepth_) append(static_cast<uint8_t>(f.depth));
        const size_t open = pattern_.Items()[f.item].openCaptures;
        for (size_t l = 0; l < open; ++l) {
            if (!referenced_[l]) continue;
            append(captures_[l].init);
            append(captures_[l].length);
        }
        return key;
    }

    void Push(Node node, size_t item, size_t s, int depth)
    {
        stack_.push_back(Frame{node, 0, static_cast<uint32_t>(item), s, depth, 0, 0});
    }

    // Where a balanced run that opens at s ends (past its closing byte), or npos.
    size_t BalanceEnd(const Item& item, size_t s) const
    {
        const char open = pattern_.BalanceOpen(item);
        const char close = pattern_.BalanceClose(item);
        if (s >= uri_.size() || uri_[s] != open) return std::string_view::npos;
        std::vector<size_t>& ends = balanceEnds_[&item];
        if (ends.empty()) ends = BalanceEnds(open, close);
        return ends[s];
    }

    // For every position that opens a balanced run, where it ends: Lua scans ahead from each
    // one, which costs the square of the URI's length.
    std::vector<size_t> BalanceEnds(char open, char close) const
    {
        std::vector<size_t> ends(uri_.size() + 1, std::string_view::npos);
        if (open == close) {
            size_t next = std::string_view::npos;
            for (size_t at = uri_.size(); at-- > 0;) {
                ends[at] = next;
                if (uri_[at] == close) next = at + 1;
            }
            return ends;
        }
        std::vector<size_t> opened;
        for (size_t at = 0; at < uri_.size(); ++at) {
            if (uri_[at] == close) {
                if (!opened.empty()) {
                    ends[opened.back()] = at + 1;
                    opened.pop_back();
                }
            } else if (uri_[at] == open) {
                opened.push_back(at);
            }
        }
        return ends;
    }

    bool Frontier(const Item& item, size_t s) const
    {
        const int previous = s == 0 ? 0 : static_cast<unsigned char>(uri_[s - 1]);
        const int current = s < uri_.size() ? static_cast<unsigned char>(uri_[s]) : 0;
        return !pattern_.MatchSet(previous, item.begin, item.end - 1) &&
               pattern_.MatchSet(current, item.begin, item.end - 1);
    }

    // Expands the top frame one step; the frame is popped when it has failed.
    // Returns kMatch or kError when the search ends, kNoMatch to go on.
    Verdict Step(Outcome& outcome)
    {
        Frame& f = stack_.back();
        const Item& item = pattern_.Items()[f.item];
        if (f.phase == 0) {
            if (failed_.count(Key(f))) return Pop();
            if (++visits_ > visitLimit_ || (f.node == Node::kItem && f.depth > kLuaMaxMatchDepth))
                return Raise(outcome, "pattern too complex");
        }
        const uint8_t phase = f.phase++;
        switch (f.node) {
        case Node::kGreedy:
            // One more repetition first, then the rest of the pattern after this many.
            if (phase == 0 && pattern_.MatchSingle(item, uri_, f.s)) {
                Push(Node::kGreedy, f.item, f.s + 1, f.depth);
                return Verdict::kNoMatch;
            }
            if (phase <= 1) {
                f.phase = 2;
                Push(Node::kItem, f.item + 1, f.s, f.depth + 1);
                return Verdict::kNoMatch;
            }
            return Fail();
        case Node::kLazy:
            // The rest of the pattern first, then one more repetition.
            if (phase == 0) {
                Push(Node::kItem, f.item + 1, f.s, f.depth + 1);
                return Verdict::kNoMatch;
            }
            if (phase == 1 && pattern_.MatchSingle(item, uri_, f.s)) {
                Push(Node::kLazy, f.item, f.s + 1, f.depth);
                return Verdict::kNoMatch;
            }
            return Fail();
        case Node::kItem:
            return StepItem(f, item, phase, outcome);
        }
        return Fail();
    }

    Verdict StepItem(Frame& f, const Item& item, uint8_t phase, Outcome& outcome)
    {
        const size_t next = f.item + 1;
        switch (item.kind) {
        case ItemKind::kEnd:
            return Matched(outcome);
        case ItemKind::kError:
            return Raise(outcome, item.error);
        case ItemKind::kEndAnchor:
            return f.s == uri_.size() ? Matched(outcome) : Fail();
        case ItemKind::kOpenCapture:
        case ItemKind::kPositionCapture:
        case ItemKind::kCloseCapture: {
            Capture& capture = captures_[item.capture];
            if (phase == 0) {
                f.savedInit = capture.init;
                f.savedLength = capture.length;
                if (item.kind == ItemKind::kCloseCapture) {
                    capture.length = static_cast<ptrdiff_t>(f.s) - capture.init;
                } else {
                    capture.init = static_cast<ptrdiff_t>(f.s);
                    capture.length = item.kind == ItemKind::kPositionCapture ? kCapturePosition
                                                                             : kCaptureUnfinished;
                }
                Push(Node::kItem, next, f.s, f.depth + 1);
                return Verdict::kNoMatch;
            }
            // Undone before the failure is remembered under the captures it was entered with.
            capture.init = f.savedInit;
            capture.length = f.savedLength;
            return Fail();
        }
        case ItemKind::kBalance: {
            if (phase != 0) return Fail();
            const size_t end = BalanceEnd(item, f.s);
            if (end == std::string_view::npos) return Fail();
            Push(Node::kItem, next, end, f.depth);
            return Verdict::kNoMatch;
        }
        case ItemKind::kFrontier:
            if (phase != 0 || !Frontier(item, f.s)) return Fail();
            Push(Node::kItem, next, f.s, f.depth);
            return Verdict::kNoMatch;
        case ItemKind::kBackReference: {
            if (phase != 0) return Fail();
            const Capture& capture = captures_[item.capture];
            if (capture.length < 0) return Fail();  // a position capture never matches
            const auto length = static_cast<size_t>(capture.length);
            visits_ += length;
            if (uri_.size() - f.s < length ||
                uri_.compare(f.s, length, uri_.substr(static_cast<size_t>(capture.init), length)))
                return Fail();
            Push(Node::kItem, next, f.s + length, f.depth);
            return Verdict::kNoMatch;
        }
        case ItemKind::kSingle:
            return StepSingle(f, item, phase);
        }
        return Fail();
    }

    Verdict StepSingle(Frame& f, const Item& item, uint8_t phase)
    {
        const size_t next = f.item + 1;
        const bool optional = item.suffix == '*' || item.suffix == '?' || item.suffix == '-';
        if (phase != 0) {
            if (phase == 1 && item.suffix == '?' && pattern_.MatchSingle(item, uri_, f.s)) {
                Push(Node::kItem, next, f.s, f.depth);  // without the optional one
                return Verdict::kNoMatch;
            }
            return Fail();
        }
        if (!pattern_.MatchSingle(item, uri_, f.s)) {
            if (!optional) return Fail();
            f.phase = 2;
            Push(Node::kItem, next, f.s, f.depth);
            return Verdict::kNoMatch;
        }
        switch (item.suffix) {
        case '?':
            Push(Node::kItem, next, f.s + 1, f.depth + 1);
            break;
        case '+':
            Push(Node::kGreedy, f.item, f.s + 1, f.depth);
            break;
        case '*':
            Push(Node::kGreedy, f.item, f.s, f.depth);
            break;
        case '-':
            Push(Node::kLazy, f.item, f.s, f.depth);
            break;
        default:
            Push(Node::kItem, next, f.s + 1, f.depth);
            break;
        }
        return Verdict::kNoMatch;
    }

    // The top frame failed: remembered, and popped.
    Verdict Fail()
    {
        failed_.insert(Key(stack_.back()));
        return Pop();
    }

    Verdict Pop()
    {
        stack_.pop_back();
        return Verdict::kNoMatch;
    }

    Verdict Matched(Outcome& outcome)
    {
        if (pattern_.HasUnfinishedCapture()) return Raise(outcome, "unfinished capture");
        return Verdict::kMatch;
    }

    Verdict Raise(Outcome& outcome, const std::string& message)
    {
        outcome.error = message;
        return Verdict::kError;
    }

    Outcome Search(size_t start)
    {
        stack_.clear();
        for (Capture& capture : captures_) capture = Capture{};
        Push(Node::kItem, 0, start, 1);
        Outcome outcome{Verdict::kNoMatch, {}};
        while (!stack_.empty()) {
            const Verdict verdict = Step(outcome);
            if (verdict != Verdict::kNoMatch) {
                outcome.verdict = verdict;
                return outcome;
            }
        }
        return outcome;
    }

    const LuaPattern& pattern_;
    std::string_view uri_;
    bool trackDepth_ = false;
    bool referenced_[kLuaMaxCaptures] = {};
    Capture captures_[kLuaMaxCaptures];
    std::vector<Frame> stack_;
    std::unordered_set<std::string> failed_;
    mutable std::unordered_map<const Item*, std::vector<size_t>> balanceEnds_;
    size_t visits_ = 0;
    size_t visitLimit_ = 0;
};

// metric_matches(uri, entry)
int MetricMatches(lua_State* L)
{
    size_t uriLength = 0;
    size_t entryLength = 0;
    const char* uri = luaL_checklstring(L, 1, &uriLength);
    const char* entry = luaL_checklstring(L, 2, &entryLength);
    const std::string_view uriText(uri, uriLength);
    const std::string_view entryText(entry, entryLength);
    if (IsPlainMetricPattern(entryText)) {
        lua_pushboolean(L, MatchesPlainMetricPattern(uriText, entryText));
        return 1;
    }
    // Nothing of C++ may be alive when the error unwinds through Lua.
    bool raise = false;
    try {
        const MetricPatternResult result = MatchMetricPattern(uriText, entryText);
        if (result.error.empty()) {
            lua_pushboolean(L, result.matches);
        } else {
            lua_pushlstring(L, result.error.data(), result.error.size());
            raise = true;
        }
    } catch (const std::bad_alloc&) {
        lua_pushliteral(L, "not enough memory");
        raise = true;
    }
    if (raise) return lua_error(L);
    return 1;
}

}  // namespace

bool IsPlainMetricPattern(std::string_view entry)
{
    return entry.find_first_of(kLuaPatternCharacters) == std::string_view::npos &&
           static_cast<size_t>(std::count(entry.begin(), entry.end(), '*')) <= kLuaMaxCaptures;
}

bool MatchesPlainMetricPattern(std::string_view uri, std::string_view entry)
{
    size_t from = 0;
    for (;;) {
        const size_t star = entry.find('*');
        const std::string_view piece = entry.substr(0, star);
        const size_t at = FindPiece(uri, piece, from);
        if (at == std::string_view::npos) return false;
        if (star == std::string_view::npos) return true;
        from = at + piece.size();
        entry.remove_prefix(star + 1);
    }
}

MetricPatternResult MatchMetricPattern(std::string_view uri, std::string_view entry)
{
    std::string pattern;
    for (char c : entry) {
        if (c == '*')
            pattern += "(.*)";
        else
            pattern += c;
    }
    // Lua searches for a pattern without any of its special characters as plain text.
    if (pattern.find_first_of(kLuaSpecials) == std::string::npos)
        return {uri.find(pattern) != std::string_view::npos, {}};
    const bool anchored = !pattern.empty() && pattern[0] == '^';
    const LuaPattern parsed(std::string_view(pattern).substr(anchored ? 1 : 0));
    Matcher matcher(parsed, uri);
    const Outcome outcome = matcher.Find(anchored);
    return {outcome.verdict == Verdict::kMatch, outcome.error};
}

void RegisterMetricMatcher(lua_State* L)
{
    lua_register(L, "metric_matches", MetricMatches);
}
