#include "wrapper/base/Reserve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using wrapper::EndReserve;
using wrapper::kReserveBytes;
using wrapper::ReserveHolds;
using wrapper::TakeFromReserve;

bool Aligned(const void* memory) {
    return reinterpret_cast<std::uintptr_t>(memory) % alignof(std::max_align_t) == 0;
}

TEST(Reserve, GivesNothingOutsideTheEnd) {
    wrapper::KeepReserve();
    EXPECT_EQ(TakeFromReserve(16), nullptr);
    {
        const EndReserve end;
        EXPECT_NE(TakeFromReserve(16), nullptr);
    }
    EXPECT_EQ(TakeFromReserve(16), nullptr);
}

TEST(Reserve, GivesAlignedBlocksApartThatItKnowsAsItsOwn) {
    wrapper::KeepReserve();
    const EndReserve end;
    auto* first = static_cast<unsigned char*>(TakeFromReserve(1));
    auto* second = static_cast<unsigned char*>(TakeFromReserve(0));
    auto* third = static_cast<unsigned char*>(TakeFromReserve(24));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    for (unsigned char* block : {first, second, third}) {
        EXPECT_TRUE(Aligned(block));
        EXPECT_TRUE(ReserveHolds(block));
    }
    EXPECT_GE(second, first + 1);
    EXPECT_GE(third, second + 1);
    const std::unique_ptr<int> heap(new int(7));
    EXPECT_FALSE(ReserveHolds(heap.get()));
    EXPECT_FALSE(ReserveHolds(nullptr));
}

TEST(Reserve, RunsOutAndIsWholeAgainForTheNextRun) {
    wrapper::KeepReserve();
    {
        const EndReserve end;
        EXPECT_EQ(TakeFromReserve(kReserveBytes + 1), nullptr);
        EXPECT_EQ(TakeFromReserve(SIZE_MAX), nullptr);
        void* all = TakeFromReserve(kReserveBytes);
        ASSERT_NE(all, nullptr);
        EXPECT_TRUE(ReserveHolds(static_cast<unsigned char*>(all) + kReserveBytes - 1));
        EXPECT_FALSE(ReserveHolds(static_cast<unsigned char*>(all) + kReserveBytes));
        EXPECT_EQ(TakeFromReserve(1), nullptr);
        {
            // An end inside an end (the usual end of a run within the end of one that ran out of memory)
            // gives back nothing while the outer one lives.
            const EndReserve inner;
        }
        EXPECT_EQ(TakeFromReserve(1), nullptr);
    }
    wrapper::KeepReserve();
    const EndReserve next;
    EXPECT_NE(TakeFromReserve(kReserveBytes), nullptr);
}

// An end that a std::bad_alloc left is followed by the end of a run short of memory: that one gets none of
// the blocks the first took, which threads the run abandoned (its output's, its log's) may still use.
TEST(Reserve, ABlockIsNeverGivenTwiceInARun) {
    wrapper::KeepReserve();
    void* first = nullptr;
    {
        const EndReserve end;
        first = TakeFromReserve(64);
    }
    const EndReserve shortOfMemory;
    void* second = TakeFromReserve(64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
}

// A process's first end, as the wrapper's one run has: the whole block from its start, docs/wrapper.md's 256 KiB
// and no more, and before KeepReserve no memory is the reserve's. Run in a process of its own (the threadsafe
// style starts the test binary again for it), so that no earlier test has used the reserve.
TEST(Reserve, TheFirstEndInAProcessGetsTheWholeBlock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int local = 0;
            const bool heldBefore = ReserveHolds(&local);
            wrapper::KeepReserve();
            const EndReserve end;
            void* all = TakeFromReserve(std::size_t{256} * 1024);
            const void* more = TakeFromReserve(1);
            std::exit(!heldBefore && all != nullptr && Aligned(all) && more == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
