// A line on standard error: a long text cut.
#include "wrapper/base/StdErr.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeProcessApi.h"

namespace {

// A line is cut at 2048 bytes, its line end kept.
TEST(StdErr, ALongLineIsCutAt2048BytesWithItsLineEnd) {
    fake::FakeProcessApi fp;
    wrapper::SayOnStdErr(std::string(3000, 'x'));
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + std::string(2048 - 16 - 2, 'x') + "\r\n");
}

}  // namespace
