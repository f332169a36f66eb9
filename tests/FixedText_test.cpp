// Text of a fixed capacity: the end of a run's texts, cut where they pass it, always ending in a null.
#include "wrapper/base/FixedText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FixedText, WhatPassesTheCapacityIsCut) {
    wrapper::FixedText<char, 8> text = "abcde";
    text += "fghij";
    EXPECT_EQ(text, "abcdefgh");
    EXPECT_EQ(text.size(), 8u);
    EXPECT_EQ(text.c_str()[8], '\0');
    text += 'x';
    EXPECT_EQ(text, "abcdefgh");
    text.resize(3);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(text.c_str()[3], '\0');
}

TEST(FixedText, NumbersAreWrittenInFull) {
    wrapper::FixedText<char16_t, 64> text;
    text.AppendNumber(0);
    text += u' ';
    text.AppendNumber(UINT64_MAX);
    EXPECT_EQ(text, u"0 18446744073709551615");
}

}  // namespace
