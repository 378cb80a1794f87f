/*
 * Checks a cache of texts by number, which either answers only what was inserted or also loads
 * missing texts from the text library. A lookup returns a pointer to the string held by the cache,
 * or null, and a loading cache also keeps a caller's default for a text that the library lacks.
 * Caches enter a shared registry when built and leave it when destroyed, so that ClearAll can
 * empty them after a language change. The language and the library-wide caches outlive a single
 * test, so tests choose the language they need and clear up behind them.
 */
#include "services/StringCache.h"

#include "core/model/params/TextLibrary.h"
#include "facade/KI_LibraryLifetime.h"
#include "services/KD_Resource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

namespace {

constexpr std::uint32_t kDatabaseErrorId = TextLibrary::kDatabaseErrorId;
constexpr std::uint32_t kMissingId = TextLibrary::kMissingId;
constexpr std::uint32_t kOtherMissingId = TextLibrary::kOtherMissingId;

// Turns null into a visible word, so a missing text fails the comparison with a readable message
// instead of dereferencing null.
std::string TextOf(const std::string* text) {
    return text == nullptr ? "(null)" : *text;
}

TEST(StringCache, IdZeroIsNeverAText) {
    // The rule for 0 must hold with and without loading: no lookup, default or insertion may
    // create an entry for it.
    for (const bool loading : {false, true}) {
        SCOPED_TRACE(loading);
        StringCache cache(loading);
        EXPECT_EQ(cache.Get(0), nullptr);
        EXPECT_EQ(cache.Get(0, "default"), nullptr);
        cache.Insert(0, new std::string("inserted"));
        EXPECT_EQ(cache.Get(0, "default"), nullptr);
    }
}

TEST(StringCache, CacheWithoutLoadingAnswersOnlyWhatWasInserted) {
    // The library object is a temporary that is gone after this line, yet the chosen language
    // stays in force for later lookups.
    ASSERT_TRUE(TextLibrary().Use("English"));
    StringCache cache;
    EXPECT_EQ(cache.Get(kDatabaseErrorId), nullptr) << "the text library is not asked";
    EXPECT_EQ(cache.Get(kDatabaseErrorId, "default"), nullptr) << "nor is the default kept";

    cache.Insert(5, new std::string("first"));
    EXPECT_EQ(TextOf(cache.Get(5)), "first");
    // Replaces the entry, so a pointer obtained for "first" must not be used afterwards.
    cache.Insert(5, new std::string("second"));
    EXPECT_EQ(TextOf(cache.Get(5, "default")), "second");

    // Inserting the object the entry already holds keeps it alive.
    auto* held = const_cast<std::string*>(cache.Get(5));
    // A replacement that deleted the old string first would leave the entry pointing at freed
    // memory here, since old and new are the same object.
    cache.Insert(5, held);
    EXPECT_EQ(cache.Get(5), held);
    EXPECT_EQ(*held, "second");

    cache.Remove(5);
    EXPECT_EQ(cache.Get(5), nullptr);
    // Removing a number that has no entry is allowed and does nothing.
    cache.Remove(5);
    cache.Insert(6, new std::string("six"));
    cache.Clear();
    EXPECT_EQ(cache.Get(6), nullptr);
}

TEST(StringCache, LoadingCacheKeepsTheFirstDefaultForATextTheLibraryLacks) {
    ASSERT_TRUE(TextLibrary().Use("English"));
    StringCache cache(true);
    EXPECT_EQ(TextOf(cache.Get(kDatabaseErrorId)), "Database error");
    // The default is ignored when the library, or an earlier load, already supplies a text.
    EXPECT_EQ(TextOf(cache.Get(kDatabaseErrorId, "default")), "Database error");

    EXPECT_EQ(cache.Get(kOtherMissingId), nullptr) << "no default: nothing is kept";
    // The failed lookup before this one must not be remembered as a miss, or this default would be
    // refused.
    EXPECT_EQ(TextOf(cache.Get(kOtherMissingId, "later default")), "later default");

    const std::string* first = cache.Get(kMissingId, "first default");
    EXPECT_EQ(TextOf(first), "first default");
    // Compares addresses, not texts: the first default became the entry, so later calls get the
    // same string with or without a default of their own.
    EXPECT_EQ(cache.Get(kMissingId, "another default"), first);
    EXPECT_EQ(cache.Get(kMissingId), first);

    // Destroys the kept default, so the pointer in first is no longer valid from here on.
    cache.Clear();
    EXPECT_EQ(TextOf(cache.Get(kMissingId, "another default")), "another default")
        << "after clearing, the library is asked again";
}

TEST(StringCache, ClearAllEmptiesEveryCacheForTheNewLanguage) {
    TextLibrary library;
    ASSERT_TRUE(library.Use("English"));
    StringCache own(true);
    StringCache inserted;
    inserted.Insert(9, new std::string("built text"));
    KS_TextCaches::TextLine().Insert(9, new std::string("text line"));
    KS_TextCaches::GroupName().Insert(9, new std::string("group"));
    // These lookups load the English texts into the caches; without them the switch to German
    // would find nothing stale to clear.
    ASSERT_EQ(TextOf(own.Get(kDatabaseErrorId)), "Database error");
    ASSERT_EQ(TextOf(KS_TextCaches::Text().Get(kDatabaseErrorId)), "Database error");
    ASSERT_EQ(TextOf(KS_TextCaches::Message().Get(kDatabaseErrorId)), "Database error");

    ASSERT_TRUE(library.Use("German"));
    // Changing the language doesn't touch the caches by itself, so a program has to call ClearAll
    // after it.
    EXPECT_EQ(TextOf(own.Get(kDatabaseErrorId)), "Database error") << "still cached";
    StringCache::ClearAll();

    // A cache without loading can't fetch its text again, so its entries stay missing until
    // someone inserts them in the new language.
    EXPECT_EQ(inserted.Get(9), nullptr);
    EXPECT_EQ(KS_TextCaches::TextLine().Get(9), nullptr);
    EXPECT_EQ(KS_TextCaches::GroupName().Get(9), nullptr);
    EXPECT_EQ(TextOf(own.Get(kDatabaseErrorId)), "Datenbankfehler");
    EXPECT_EQ(TextOf(KS_TextCaches::Text().Get(kDatabaseErrorId)), "Datenbankfehler");
    EXPECT_EQ(TextOf(KS_TextCaches::Message().Get(kDatabaseErrorId)), "Datenbankfehler");

    // Puts English back and drops the German texts, because the library-wide caches would carry
    // them into the next test.
    ASSERT_TRUE(library.Use("English"));
    StringCache::ClearAll();
}

TEST(StringCache, LibraryCachesLoadOrNotAsTheirTextsNeed) {
    ASSERT_TRUE(TextLibrary().Use("English"));
    StringCache::ClearAll();
    // Each accessor must return the same object on every call, or texts cached through one call
    // would be lost to the next.
    EXPECT_EQ(&KS_TextCaches::Text(), &KS_TextCaches::Text());
    EXPECT_EQ(&KS_TextCaches::Message(), &KS_TextCaches::Message());
    EXPECT_EQ(TextOf(KS_TextCaches::Text().Get(kDatabaseErrorId)), "Database error");
    EXPECT_EQ(TextOf(KS_TextCaches::Message().Get(2007, "User must set between")),
              "User must set between");
    // The library knows this number, but these two caches hold texts that are inserted, so neither
    // the library nor the default may answer.
    EXPECT_EQ(KS_TextCaches::TextLine().Get(kDatabaseErrorId, "default"), nullptr);
    EXPECT_EQ(KS_TextCaches::GroupName().Get(kDatabaseErrorId, "default"), nullptr);
    StringCache::ClearAll();
}

// Under the address sanitizer a cache left in the registry after its destruction would be
// reported when ClearAll reaches it.
TEST(StringCache, DestroyedCacheLeavesTheRegistry) {
    // Held by a pointer so that the cache can be destroyed before ClearAll walks the registry.
    auto cache = std::make_unique<StringCache>();
    cache->Insert(1, new std::string("one"));
    cache.reset();
    StringCache::ClearAll();
}

TEST(StringCache, CopiesOwnTheirTextsAndJoinTheRegistry) {
    StringCache source;
    source.Insert(1, new std::string("one"));
    StringCache copy(source);
    ASSERT_NE(copy.Get(1), nullptr);
    EXPECT_NE(copy.Get(1), source.Get(1));
    // Replaces the string in the source only. A copy that shared the pointer would now see
    // "replaced" or freed memory.
    source.Insert(1, new std::string("replaced"));
    EXPECT_EQ(TextOf(copy.Get(1)), "one");

    // Built as a loading cache so that the assignment from a cache without loading has a visible
    // effect on the switch.
    StringCache assigned(true);
    assigned.Insert(2, new std::string("two"));
    assigned = source;
    EXPECT_EQ(assigned.Get(2), nullptr) << "assignment replaces the entries";
    EXPECT_EQ(assigned.Get(kDatabaseErrorId, "default"), nullptr)
        << "and takes the source's loading switch";
    EXPECT_EQ(TextOf(assigned.Get(1)), "replaced");
    EXPECT_NE(assigned.Get(1), source.Get(1));
    const StringCache& same = assigned;
    // Assigning a cache to itself must keep its entries; clearing the target before copying would
    // empty the source too.
    assigned = same;
    EXPECT_EQ(TextOf(assigned.Get(1)), "replaced");

    StringCache::ClearAll();
    // Both the copied and the assigned cache are reached by ClearAll, although neither was built
    // by the plain constructor call that source used.
    EXPECT_EQ(copy.Get(1), nullptr);
    EXPECT_EQ(assigned.Get(1), nullptr);
}

// Shutdown ends the library's objects for good, so it runs in a child process.
TEST(StringCacheDeathTest, ShutdownEmptiesTheLibraryCachesAndKeepsTheRegistryForLateCaches) {
    // This style starts the test program afresh for the child instead of continuing in a forked
    // copy, so threads of the parent can't disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The caches are filled before Shutdown, so that null afterwards proves they were emptied. The
    // program's own cache is then destroyed and ClearAll called, which both need a registry that
    // survived Shutdown. Exit code 0 requires all three flags, and _exit leaves without running
    // static destructors or exit handlers.
    EXPECT_EXIT(
        {
            const bool ready = TextLibrary().Use("English") &&
                               KS_TextCaches::Text().Get(kDatabaseErrorId) != nullptr;
            KS_TextCaches::TextLine().Insert(9, new std::string("text line"));
            KS_TextCaches::GroupName().Insert(9, new std::string("group"));
            auto programCache = std::make_unique<StringCache>(true);
            KI_LibraryLifetime::Shutdown();
            const bool emptied = KS_TextCaches::Text().Get(kDatabaseErrorId) == nullptr &&
                                 KS_TextCaches::TextLine().Get(9) == nullptr &&
                                 KS_TextCaches::GroupName().Get(9) == nullptr;
            // With the text library's binding gone a loading cache answers only defaults.
            const bool defaults =
                TextOf(programCache->Get(kDatabaseErrorId, "default")) == "default";
            programCache.reset();
            StringCache::ClearAll();
            _exit(ready && emptied && defaults ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
