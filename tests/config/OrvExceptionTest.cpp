/*
 * Checks OrvException over a catalogue String: what() gives the entry's key and GetText() the
 * entry's wide text, both kept through copying and through catches by OrvExceptionBase or
 * std::exception. CATALOGUE_FAILURE builds the key from the entry's path in g_strOrv.
 */
#include "config/OrvException.h"

#include "config/MessageCatalogue.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <type_traits>

namespace {

using CatalogueException = OrvException<Config::String&>;

// Catches by OrvExceptionBase and by std::exception both rely on this chain.
static_assert(std::is_base_of_v<OrvExceptionBase, CatalogueException>);
static_assert(std::is_base_of_v<std::exception, OrvExceptionBase>);

TEST(OrvException, CarriesTheKeyAndTheEntryText)
{
    try {
        throw CatalogueException("g_strOrv.out_of_memory", *g_strOrv.out_of_memory);
    } catch (const OrvExceptionBase& e) {
        EXPECT_STREQ(e.what(), "g_strOrv.out_of_memory");
        EXPECT_STREQ(e.GetText(), L"Out of memory. Contact the Vexa support team.");
        const CatalogueException& exact = dynamic_cast<const CatalogueException&>(e);
        CatalogueException copy = exact;
        EXPECT_STREQ(copy.what(), "g_strOrv.out_of_memory");
        // The copy's text is the same pointer as the original's.
        EXPECT_EQ(copy.GetText(), e.GetText());
    }
}

TEST(OrvException, StandardHandlersSeeTheKey)
{
    try {
        throw CatalogueException("g_strOrv.clientcmd.quit_called", *g_strOrv.clientcmd.quit_called);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "g_strOrv.clientcmd.quit_called");
        const auto* base = dynamic_cast<const OrvExceptionBase*>(&e);
        ASSERT_NE(base, nullptr);
        // An empty entry gives an empty text, not a null pointer.
        EXPECT_STREQ(base->GetText(), L"");
    }
}

TEST(OrvException, CatalogueFailureNamesTheEntryItThrows)
{
    struct Case {
        const char* name;
        OrvException<Config::String&> thrown;
        const char* key;
        const Config::String* entry;
    };
    // The macro's key is "g_strOrv." followed by the path it was given, dots included.
    const Case cases[] = {
        {"top-level entry", CATALOGUE_FAILURE(out_of_memory), "g_strOrv.out_of_memory",
         g_strOrv.out_of_memory},
        {"section entry", CATALOGUE_FAILURE(clientcmd.app_closed), "g_strOrv.clientcmd.app_closed",
         g_strOrv.clientcmd.app_closed},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.thrown.what(), c.key) << c.name;
        EXPECT_EQ(c.thrown.GetText(), c.entry->GetValue().c_str()) << c.name;
    }
}

}  // namespace
