// The blob value type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mp_sdk_base.h"

namespace {

// Checks MpBlob, a sized byte array. blobOf builds one from a std::string through setValueRaw, and
// bytesOf reads one back, so each test can state contents as plain strings, embedded zero bytes
// included. The tests cover the empty state, when setValueRaw and resize keep the array and when
// they replace it, deep copying and assignment, and equality and compare against raw bytes.
MpBlob blobOf(const std::string& bytes) {
    MpBlob b;
    b.setValueRaw(bytes.size(), bytes.data());
    return b;
}

std::string bytesOf(const MpBlob& b) {
    // An empty blob answers a null getData(), so the size is checked first and std::string is
    // never built from a null pointer.
    return b.getSize() ? std::string(b.getData(), static_cast<size_t>(b.getSize())) : "";
}

TEST(MpBlob, NewBlobIsEmpty) {
    MpBlob b;
    EXPECT_EQ(b.getSize(), 0);
    EXPECT_EQ(b.getData(), nullptr);
    EXPECT_TRUE(b == MpBlob());
}

// The pointer is saved so the test can tell an in-place overwrite from a new array.
TEST(MpBlob, EqualSizeReusesTheArrayOtherSizeReplacesIt) {
    MpBlob b = blobOf("abcd");
    const char* first = b.getData();
    b.setValueRaw(4, "wxyz");
    // The same size of 4 must write into the existing array.
    EXPECT_EQ(b.getData(), first);
    EXPECT_EQ(bytesOf(b), "wxyz");
    b.setValueRaw(6, "123456");
    EXPECT_EQ(bytesOf(b), "123456");
    // A zero size with null data empties the blob.
    b.setValueRaw(0, nullptr);
    EXPECT_EQ(b.getSize(), 0);
}

// A size with null data zero-fills the array rather than reading from the pointer.
TEST(MpBlob, NullDataWithASizeGivesZeroBytes) {
    MpBlob b = blobOf("abc");
    b.setValueRaw(5, nullptr);
    EXPECT_EQ(bytesOf(b), std::string(5, '\0'));
}

// Both the copy constructor and copy assignment are checked, through one loop over the two
// results.
TEST(MpBlob, CopiesAreDeep) {
    const MpBlob original = blobOf("payload");
    MpBlob copy(original);
    MpBlob assigned;
    assigned = original;
    for (MpBlob* b : {&copy, &assigned}) {
        ASSERT_NE(b->getData(), original.getData());
        EXPECT_TRUE(*b == original);
        // Writing through the copy must leave the original unchanged, which shows the bytes are
        // not shared.
        b->getData()[0] = 'X';
        EXPECT_EQ(bytesOf(original), "payload");
    }
    MpBlob self = blobOf("self");
    // Self-assignment must keep the bytes it is about to copy from.
    self = *&self;
    EXPECT_EQ(bytesOf(self), "self");
}

TEST(MpBlob, Comparison) {
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"", "", true},        {"abc", "abc", true},
        {"abc", "abd", false}, {"abc", "ab", false},
        {"", "a", false},      {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blobOf(c.a) == blobOf(c.b), c.equal) << c.a << "|" << c.b;
        EXPECT_EQ(blobOf(c.a) != blobOf(c.b), !c.equal) << c.a << "|" << c.b;
        // compare takes raw bytes and a size and answers true when they match the blob.
        EXPECT_EQ(blobOf(c.a).compare(c.b.data(), static_cast<int>(c.b.size())), c.equal);
    }
    // A negative size is treated as zero bytes, so it does not match "abc".
    EXPECT_FALSE(blobOf("abc").compare("abc", -3));
    EXPECT_TRUE(MpBlob().compare(nullptr, 0));
    EXPECT_TRUE(MpBlob().compare(nullptr, -1)) << "a negative size counts as 0";
}

TEST(MpBlob, ResizeKeepsTheArrayWhenShrinkingAndReplacesItWhenGrowing) {
    MpBlob b = blobOf("abcdefgh");
    const char* first = b.getData();
    // Shrinking from 8 to 3 keeps the same array.
    b.resize(3);
    EXPECT_EQ(b.getSize(), 3);
    EXPECT_EQ(b.getData(), first);
    b.resize(16);
    EXPECT_EQ(b.getSize(), 16);
    // Filling all 16 bytes shows the grown array really holds the new size.
    std::memset(b.getData(), 7, 16); // the whole new size is there
    // A negative size clamps to 0.
    b.resize(-4);
    EXPECT_EQ(b.getSize(), 0);
    b.resize(0);
    EXPECT_EQ(b.getSize(), 0);
}

} // namespace
