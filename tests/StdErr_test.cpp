// The line that needs no memory: the same line as any other on standard error, a long text cut.
#include "wrapper/base/StdErr.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeProcessApi.h"

namespace {

// StdErr.h: a text is written whole up to 200 bytes, and cut there.
TEST(LastWords, ALongTextIsCutAt200Bytes) {
    const std::string text = "0123456789" + std::string(240, 'x');
    struct Case {
        std::size_t size;
        std::size_t written;
    };
    const Case cases[] = {{0, 0}, {199, 199}, {200, 200}, {201, 200}, {250, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        fake::FakeProcessApi fp;
        wrapper::SayWithoutAllocating(std::string_view(text).substr(0, c.size));
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + text.substr(0, c.written) + "\r\n");
        EXPECT_EQ(fp.stdErr->writeSizes, std::vector<std::size_t>{18 + c.written});
    }
}

// Any other line is cut at 2048 bytes, its line end kept.
TEST(StdErr, ALongLineIsCutAt2048BytesWithItsLineEnd) {
    fake::FakeProcessApi fp;
    wrapper::SayOnStdErr(std::string(3000, 'x'));
    EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: " + std::string(2048 - 16 - 2, 'x') + "\r\n");
}

}  // namespace
