/*
 * Tests BCMemoryStream, a growable byte buffer with a single cursor used for both writing and
 * reading. Typed writes append at the cursor, and SetPosition(0) rewinds it so values read back in
 * the order they were written. A read past the end, or of an incomplete record, yields
 * std::nullopt.
 */
#include "BCMemoryStream.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(BCMemoryStream, ReadsBackStringsIntegersAndPointersInOrder)
{
    BCMemoryStream stream;
    int target = 0;
    stream.WriteString("<a@b.c>, <d@e.f>");
    stream.WriteString("");
    // The length-7 constructor keeps the embedded zero byte, so strings must be stored with their
    // length rather than ended by a terminator.
    stream.WriteString(std::string("bin\0ary", 7));
    stream.WriteInteger(-5);
    stream.WritePointer(&target);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadString(), "<a@b.c>, <d@e.f>");
    EXPECT_EQ(stream.ReadString(), "");
    EXPECT_EQ(stream.ReadString(), std::string("bin\0ary", 7));
    EXPECT_EQ(stream.ReadInteger(), -5);
    EXPECT_EQ(stream.ReadPointer(), &target);
    EXPECT_EQ(stream.ReadString(), std::nullopt);
    EXPECT_EQ(stream.ReadInteger(), std::nullopt);
}

TEST(BCMemoryStream, TruncatedStringIsNotReadAndLeavesTheCursor)
{
    BCMemoryStream stream;
    stream.WriteInteger(100);
    // The integer 100 is read back as a string length, but only 3 bytes follow, so the read fails
    // and must not consume the length it already saw.
    stream.WriteBytes("abc", 3);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadString(), std::nullopt);
    EXPECT_EQ(stream.GetPosition(), 0u);
}

TEST(BCMemoryStream, FilledInPlaceAndConsumedFromTheFront)
{
    BCMemoryStream stream(16);
    ASSERT_EQ(stream.GetMaxSize(), 16u);
    std::memcpy(stream.GetBuffer(), "250-a\n250 b\n", 12);
    stream.AddPosition(12);
    EXPECT_EQ(stream.GetPosition(), 12u);
    // Smash(6) drops the first 6 bytes and moves the remaining 6 to the front, which pulls the
    // cursor back from 12 to 6.
    stream.Smash(6);
    EXPECT_EQ(stream.GetPosition(), 6u);
    EXPECT_EQ(std::string(stream.GetBuffer(), stream.GetPosition()), "250 b\n");
    stream.AddPosition(100);
    EXPECT_EQ(stream.GetPosition(), 16u) << "the cursor never passes the buffer";
    // Smashing more than the buffer holds empties it rather than failing.
    stream.Smash(1000);
    EXPECT_EQ(stream.GetPosition(), 0u);
}

TEST(BCMemoryStream, WritingGrowsTheBuffer)
{
    BCMemoryStream stream(4);
    const std::string text(1000, 'x');
    stream.WriteBytes(text.data(), text.size());
    EXPECT_EQ(stream.GetPosition(), 1000u);
    EXPECT_GE(stream.GetMaxSize(), 1000u);
    EXPECT_EQ(std::string(stream.GetBuffer(), 1000), text);
}

} // namespace
