// The run's budget on the fake's clock: docs/wrapper.md gives 480 s for a run, 25 s of them kept for its end.
#include "wrapper/base/Budget.h"

#include <gtest/gtest.h>

#include "FakeProcessApi.h"

namespace {

TEST(Budget, EachStepGetsWhatIsLeftOfThe455Seconds) {
    struct Case {
        win::ULONGLONG spent;
        std::uint32_t cap;
        std::uint32_t left;
    };
    const Case cases[] = {
        {0, 1'000, 1'000}, {0, 500'000, 455'000}, {454'999, 1'000, 1}, {455'000, 1'000, 0}, {455'001, 1'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spent);
        fake::FakeProcessApi fp;
        const wrapper::Budget budget;
        fp.now += c.spent;
        EXPECT_EQ(budget.Left(c.cap), c.left);
    }
}

}  // namespace
