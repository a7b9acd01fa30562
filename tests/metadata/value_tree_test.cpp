/*
 * Tests ValueTreeRef, the dotted-path accessor over JsonValue objects that ValueTree also offers.
 * It checks how paths split into keys, how put creates, replaces or refuses, that get stays
 * read-only, that members print in byte order, and that a ref can wrap an array element. stems()
 * must give an empty range when the member is missing or is not an array.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "metadata/StemMetadataDocument.h"
#include "metadata/ValueTreeRef.h"

namespace {

using stem_metadata::toString;

// Returns the exception text so a test can compare the exact message, or a marker string when put
// succeeds.
std::string putError(ValueTreeRef ref, const std::string& path, int value) {
    try {
        ref.put(path, value);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

TEST(ValueTreeRef, SplitPath) {
    struct Case {
        const char* path;
        std::vector<std::string> keys;
    };
    // Splitting happens at every dot and keeps empty keys, so a doubled, leading or trailing dot
    // gives an empty key, and an empty path gives a single empty key.
    const Case cases[] = {
        {"mastering_dsp.compressor.attack", {"mastering_dsp", "compressor", "attack"}},
        {"a..b", {"a", "b"}},
        {".a", {"", "a"}},
        {"a.", {"a", ""}},
        {"", {""}},
        {"single", {"single"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ValueTreeRef::splitPath(c.path), c.keys);
    }
}

TEST(ValueTreeRef, PutCreatesObjectsOnTheWay) {
    ValueTree tree;
    tree.put("a.b.c", 1);
    EXPECT_EQ(toString(tree), R"({"a":{"b":{"c":1}}})");
}

TEST(ValueTreeRef, PutNeverReplacesOrCrossesAnObjectOrScalar) {
    // put replaces only scalars: it refuses to overwrite the object at a and refuses to descend
    // through the scalar at a, and the tree stays unchanged after the refusal.
    ValueTree over;
    over.put("a.b", 2);
    EXPECT_EQ(putError(over, "a", 1), "ValueTreeRef::put cannot add value at: a");
    ValueTree through;
    through.put("a", 1);
    EXPECT_EQ(putError(through, "a.b", 2), "ValueTreeRef::put cannot add value at: a.b");
    EXPECT_EQ(toString(through), R"({"a":1})");
}

TEST(ValueTreeRef, PutOnNonObjectRootThrows) {
    JsonValue scalar = 5;
    EXPECT_EQ(putError(ValueTreeRef(scalar), "x", 1), "ValueTreeRef::put cannot add value at: x");
}

TEST(ValueTreeRef, PutReplacesScalarsOfAnyType) {
    ValueTree tree;
    tree.put("x", true);
    tree.put("x", 3);
    const JsonValue* x = tree.get("x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->is_number_integer());
    EXPECT_EQ(x->get<std::int64_t>(), 3);
}

TEST(ValueTreeRef, PutOverloadsStoreTheirTypes) {
    ValueTree tree;
    tree.put("i", -7);
    tree.put("f", 0.3f);
    // Without a matching overload, a character pointer would convert to bool before std::string
    // and store true.
    tree.put("s", "text");  // a literal must not decay to bool
    tree.put("b", false);
    tree.put("arr", JsonValue::array_t{JsonValue(1), JsonValue("x")});
    EXPECT_EQ(tree.get("f")->get<double>(), static_cast<double>(0.3f));
    EXPECT_EQ(toString(tree), R"({"arr":[1,"x"],"b":false,"f":0.300000011920929,"i":-7,"s":"text"})");
}

TEST(ValueTreeRef, GetCreatesNothing) {
    ValueTree tree;
    EXPECT_EQ(tree.get("a.b"), nullptr);
    EXPECT_EQ(tree.get("stems"), nullptr);
    EXPECT_EQ(toString(tree), "{}");
}

TEST(ValueTreeRef, EmptyPathStoresEmptyKey) {
    ValueTree tree;
    tree.put("", 4);
    EXPECT_EQ(toString(tree), R"({"":4})");
}

TEST(ValueTreeRef, MembersAreInByteOrder) {
    ValueTree tree;
    tree.put("a", 1);
    tree.put("B", 2);
    // Keys compare as unsigned bytes, so uppercase sorts before the underscore, the underscore
    // before lowercase, and bytes of 0x80 and above come last.
    tree.put("\xc3\xa9", 3);  // non-ASCII bytes sort after ASCII
    tree.put("_", 4);
    EXPECT_EQ(toString(tree), "{\"B\":2,\"_\":4,\"a\":1,\"\xc3\xa9\":3}");
}

TEST(ValueTreeRef, ReferenceToAnArrayElementWorksOnThatElement) {
    ValueTree tree;
    tree.put("list", JsonValue::array_t{JsonValue::object(), JsonValue::object()});
    // The element is taken by reference from the tree, so the put lands inside the tree rather
    // than in a copy.
    JsonValue& second = tree.find("list", false)->at(1);
    ValueTreeRef(second).put("k", "v");
    EXPECT_EQ(toString(tree), R"({"list":[{},{"k":"v"}]})");
}

TEST(StemRange, EmptyWhenStemsMissingOrNotAnArray) {
    ValueTree tree;
    EXPECT_TRUE(stem_metadata::stems(tree).empty());
    tree.put("stems", "text");
    EXPECT_TRUE(stem_metadata::stems(tree).empty());
}

}  // namespace
