/*
 * Tests ConnectionAddress::Parse on a table of inputs. It checks the scheme, host and path split
 * out and that the original text is kept. It also checks which addresses IsOnThisMachine treats as
 * loopback. Finally it checks that broken colon forms throw the invalid-format catalogue key with
 * its message text.
 */
#include "server/ConnectionAddress.h"

#include "config/MessageCatalogue.h"
#include "config/OrvException.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionAddress, ParsesTheGrammar)
{
    struct Case {
        const wchar_t* input;
        const wchar_t* scheme;
        const wchar_t* host;
        const wchar_t* path;
    };
    // Only "://" splits off a scheme, and an empty one ("://x") leaves it empty. A slash starts
    // the path only after a colon in the host: "host:1/p" gives host "host:1" and path "p", while
    // "host/path" stays whole as the host.
    const Case cases[] = {
        {L"", L"", L"", L""},
        {L"localhost", L"", L"localhost", L""},
        {L"localhost:27072", L"", L"localhost:27072", L""},
        {L"tcp://host:5000/a/b", L"tcp", L"host:5000", L"a/b"},
        {L"android://serial", L"android", L"serial", L""},
        {L"host/path", L"", L"host/path", L""},
        {L"host:1/p", L"", L"host:1", L"p"},
        {L"host/p:q", L"", L"host/p:q", L""},
        {L"://x", L"", L"x", L""},
        {L"tcp://", L"tcp", L"", L""},
        {L"a:b:c", L"", L"a:b:c", L""},
        {L"tcp://a:/b", L"tcp", L"a:", L"b"},
        {L"x:y//z/", L"", L"x:y", L"/z/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\"");
        const ConnectionAddress a = ConnectionAddress::Parse(c.input);
        EXPECT_EQ(a.scheme, c.scheme);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.path, c.path);
        EXPECT_EQ(a.text, c.input);
    }
}

TEST(ConnectionAddress, OnlyTheLoopbackNamesAreThisMachine)
{
    struct Case {
        const wchar_t* input;
        bool local;
    };
    const Case cases[] = {
        {L"127.0.0.1", true},
        {L"127.0.0.1:27072", true},
        {L"localhost", true},
        {L"tcp://localhost:5000/x", true},
        {L"::1", true},
        {L"[::1]:27072", true},
        {L"127.1", false},
        {L"127.0.0.2", false},
        {L"localhost.example.com", false},
        {L"LOCALHOST", false},
        {L"10.0.0.5:27072", false},
        {L"android://localhost", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionAddress::Parse(c.input).IsOnThisMachine(), c.local)
            << "input \"" << testing::PrintToString(std::wstring(c.input)) << "\"";
    }
}

TEST(ConnectionAddress, RejectsBrokenColonForms)
{
    // Each input has a colon with nothing valid after it. Without a scheme, this throws instead of
    // parsing.
    for (const wchar_t* input : {L"host:", L"a:/b", L"a:/", L":"}) {
        SCOPED_TRACE(testing::Message() << "input \"" << input << "\"");
        try {
            ConnectionAddress::Parse(input);
            ADD_FAILURE() << "no exception";
        } catch (const OrvExceptionBase& e) {
            EXPECT_STREQ(e.what(), "g_strOrv.address.invalid_format");
            EXPECT_STREQ(e.GetText(), L"Invalid address format. Modify address and try again.");
        }
    }
}

}  // namespace
