/*
 * Checks PtrVector<int>, whose data, count, capacity and growBy fields are read directly. It
 * covers how an append to a full vector grows it, and how SetCapacity keeps or drops entries. It
 * also covers how RemoveAt closes the gap and rejects bad indexes. Storing pointers never deletes
 * the ints they point at, which are owned elsewhere.
 */
#include "PtrVector.h"

#include <gtest/gtest.h>

namespace {

// The case sets the starting capacity and entry count, the growBy passed to the constructor, and
// the capacity expected after one more append.
struct GrowthCase {
    std::int32_t count;
    std::int32_t growBy;
    std::int32_t expectedCapacity;
};

class PtrVectorGrowth : public ::testing::TestWithParam<GrowthCase> {};

// Appending to a full vector grows it by growBy, or by count/8 clamped to 4..1024.
TEST_P(PtrVectorGrowth, AppendToFullVectorGrowsByTheRule)
{
    const GrowthCase c = GetParam();
    // The extra slot gives the overflowing append a distinct address. values is never resized, so
    // every stored pointer stays valid.
    std::vector<int> values(static_cast<std::size_t>(c.count + 1));
    // The constructor takes the starting capacity and growBy. The capacity check after count
    // appends makes sure the next Append is the first that has to grow.
    PtrVector<int> vector(c.count, c.growBy);
    for (std::int32_t i = 0; i < c.count; ++i)
        vector.Append(&values[static_cast<std::size_t>(i)]);
    ASSERT_EQ(vector.capacity, c.count);
    vector.Append(&values.back());
    EXPECT_EQ(vector.capacity, c.expectedCapacity);
    EXPECT_EQ(vector.count, c.count + 1);
    for (std::int32_t i = 0; i <= c.count; ++i)
        EXPECT_EQ(vector.data[i], &values[static_cast<std::size_t>(i)]) << i;
}

// Worked case: with count 9000 the derived step is 9000/8 = 1125, which is capped at 1024, so the
// capacity becomes 10024.
INSTANTIATE_TEST_SUITE_P(Table, PtrVectorGrowth,
                         ::testing::Values(GrowthCase{0, 0, 4},        // empty: at least 4
                                           GrowthCase{16, 0, 20},      // 16/8 = 2, raised to 4
                                           GrowthCase{40, 0, 45},      // 40/8 = 5
                                           GrowthCase{9000, 0, 10024}, // capped at 1024
                                           GrowthCase{3, 2, 5},        // explicit growBy wins
                                           GrowthCase{0, 1, 1}),
                         [](const ::testing::TestParamInfo<GrowthCase>& info) {
                             // This builds suffixes such as count16_growBy0, using only characters
                             // googletest accepts in parameter names.
                             return "count" + std::to_string(info.param.count) + "_growBy" +
                                    std::to_string(info.param.growBy);
                         });

// A default vector has no storage and a growBy of 0. SetCapacity(0) after an append frees the
// storage and drops the entry as well.
TEST(PtrVector, CapacityZeroAllocatesNothing)
{
    PtrVector<int> vector;
    EXPECT_EQ(vector.data, nullptr);
    EXPECT_EQ(vector.capacity, 0);
    EXPECT_EQ(vector.growBy, 0);
    int value = 1;
    vector.Append(&value);
    vector.SetCapacity(0);
    EXPECT_EQ(vector.data, nullptr);
    EXPECT_EQ(vector.count, 0);
}

TEST(PtrVector, ExplicitCapacityKeepsEntriesAndDropsThoseBeyondIt)
{
    int a = 1, b = 2, c = 3;
    PtrVector<int> vector;
    vector.Append(&a);
    vector.Append(&b);
    vector.Append(&c);
    // A larger capacity keeps all three entries. Shrinking to 2 drops the last one, and At past
    // count returns nullptr instead of failing.
    vector.SetCapacity(100);
    EXPECT_EQ(vector.capacity, 100);
    EXPECT_EQ(vector.count, 3);
    EXPECT_EQ(vector.At(2), &c);
    vector.SetCapacity(2);
    EXPECT_EQ(vector.count, 2);
    EXPECT_EQ(vector.At(1), &b);
    EXPECT_EQ(vector.At(2), nullptr);
}

TEST(PtrVector, RemoveMovesLaterEntriesDownAndIgnoresBadIndexes)
{
    int values[4] = {};
    PtrVector<int> vector;
    for (int& value : values)
        vector.Append(&value);
    // RemoveAt returns the removed pointer. After it, index 3 equals count and index -1 is
    // negative. Both return nullptr and leave count at 3.
    EXPECT_EQ(vector.RemoveAt(1), &values[1]);
    ASSERT_EQ(vector.count, 3);
    EXPECT_EQ(vector.At(0), &values[0]);
    EXPECT_EQ(vector.At(1), &values[2]);
    EXPECT_EQ(vector.At(2), &values[3]);
    EXPECT_EQ(vector.RemoveAt(3), nullptr);
    EXPECT_EQ(vector.RemoveAt(-1), nullptr);
    EXPECT_EQ(vector.count, 3);
}

// The unique_ptr keeps owning the int. Neither Clear nor the vector's destruction may free it, so
// it still reads 7 afterwards.
TEST(PtrVector, NeverDeletesWhatItPointsTo)
{
    auto owned = std::make_unique<int>(7);
    {
        PtrVector<int> vector;
        vector.Append(owned.get());
        vector.Clear();
        vector.Append(owned.get());
    }
    EXPECT_EQ(*owned, 7);
}

} // namespace
