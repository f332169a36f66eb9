// Where the tool's bytes are cut for a console: at the edges of each byte range that starts a character.
#include "wrapper/output/ConsoleText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "FakeProcessApi.h"

namespace {

using namespace std::string_literals;

// A lone first byte after 'a' is kept back (whole 1) when it starts a character of more bytes, and goes
// (whole 2) when it stands for itself.
TEST(ConsoleText, EachRangeOfFirstBytesEndsWhereItsCodePageSays) {
    wrapper::CharacterBytes utf8;
    utf8.utf8 = true;
    const wrapper::CharacterBytes dbcs{false, {0x81, 0x9F, 0xE0, 0xFC}};
    struct Case {
        std::string bytes;
        const wrapper::CharacterBytes& shape;
        std::size_t whole;
    };
    const Case cases[] = {
        // UTF-8: C2..DF start two bytes, E0..EF three, F0..F4 four; C0, C1 and F5 on start none.
        {"ab", utf8, 2},
        {"a\xC1", utf8, 2},
        {"a\xC2", utf8, 1},
        {"a\xDF", utf8, 1},
        {"a\xDF\xBF", utf8, 3},
        {"a\xE0", utf8, 1},
        {"a\xEF\xBF", utf8, 1},
        {"a\xF0", utf8, 1},
        {"a\xF4\x8F\xBF", utf8, 1},
        {"a\xF5", utf8, 2},
        // A double-byte code page: both ends of each range are lead bytes; the zero pair ends the ranges.
        {"a\x81", dbcs, 1},
        {"a\x9F", dbcs, 1},
        {"a\xA0", dbcs, 2},
        {"a\xFC", dbcs, 1},
        {"a\xFD", dbcs, 2},
        {"a\0"s, dbcs, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapper::WholeCharacters(c.bytes, c.shape), c.whole) << c.bytes;
}

// Only the bytes given count: what lies before them in memory is no first byte of theirs.
TEST(ConsoleText, LooksOnlyAtTheBytesItIsGiven) {
    wrapper::CharacterBytes utf8;
    utf8.utf8 = true;
    const std::string memory = "\xF0\x80";
    EXPECT_EQ(wrapper::WholeCharacters(std::string_view(memory).substr(1), utf8), 1u);
}

// A conversion that fails shows the bytes all the same, each as a character of its own.
TEST(ConsoleText, AFailedConversionStillShowsTheBytes) {
    fake::FakeProcessApi fp;
    fp.ansiCodePage = 1251;
    fp.failures = {{"MultiByteToWideChar", 0, 87}};
    wrapper::ConsoleText text;
    EXPECT_EQ(text.Take("a\xC0"), u"a\u00C0");
}

}  // namespace
