#include "tool/rtl/EpilogueCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    bool epilogue;
    std::vector<unsigned char> bytes;
    std::string line;
};

// The table that epilogue_check.py tests its own decoder with: both must give every verdict in it.
std::vector<Case> Cases() {
    std::ifstream file(ICS_EPILOGUE_CASES);
    std::vector<Case> cases;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string verdict;
        std::string hex;
        fields >> verdict;
        Case c{verdict == "epilogue", {}, line};
        while (fields >> hex && hex.size() == 2 && hex.find_first_not_of("0123456789abcdef") == std::string::npos) {
            c.bytes.push_back(static_cast<unsigned char>(std::stoul(hex, nullptr, 16)));
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(EpilogueCode, GivesEveryVerdictOfTheSharedTable) {
    const std::vector<Case> cases = Cases();
    ASSERT_GE(cases.size(), 30U) << ICS_EPILOGUE_CASES;
    for (const Case& c : cases) {
        EXPECT_EQ(rtl::ReadsAsEpilogue(c.bytes.data(), c.bytes.size()), c.epilogue) << c.line;
    }
}

// Only the bytes it is given count: an epilogue beyond them is undecided, which counts as one, and bytes
// beyond them that would spoil a match are not looked at.
TEST(EpilogueCode, LooksOnlyAtTheBytesItIsGiven) {
    const unsigned char popThenCall[] = {0x5b, 0xff, 0xd0};
    EXPECT_FALSE(rtl::ReadsAsEpilogue(popThenCall, 3));
    EXPECT_TRUE(rtl::ReadsAsEpilogue(popThenCall, 1));
    EXPECT_TRUE(rtl::ReadsAsEpilogue(popThenCall, 0));
    const unsigned char leaDisp32[] = {0x48, 0x8d, 0xa5, 0x00, 0x01, 0x00, 0x00, 0x90};
    EXPECT_FALSE(rtl::ReadsAsEpilogue(leaDisp32, 8));
    EXPECT_TRUE(rtl::ReadsAsEpilogue(leaDisp32, 6)) << "the displacement cut";
    const unsigned char repThenNop[] = {0xf3, 0x90};
    EXPECT_FALSE(rtl::ReadsAsEpilogue(repThenNop, 2));
    EXPECT_TRUE(rtl::ReadsAsEpilogue(repThenNop, 1)) << "a rep prefix whose ret may follow";
    const unsigned char callThroughRax[] = {0xff, 0x50, 0x08};
    EXPECT_FALSE(rtl::ReadsAsEpilogue(callThroughRax, 3));
    EXPECT_TRUE(rtl::ReadsAsEpilogue(callThroughRax, 1)) << "an ff whose ModRM byte is cut";
    const unsigned char addRspImm8[] = {0x48, 0x83, 0xc4, 0x08, 0x90};
    EXPECT_FALSE(rtl::ReadsAsEpilogue(addRspImm8, 5));
    EXPECT_TRUE(rtl::ReadsAsEpilogue(addRspImm8, 3)) << "the immediate cut";
}

// Code near the end of a section has unmapped memory after it: every start of every case, each in a heap block
// of exactly its size, so that the sanitizers see a read past the bytes, and the same verdict whatever follows.
TEST(EpilogueCode, ReadsNoByteBeyondThoseItIsGiven) {
    for (const Case& c : Cases()) {
        for (std::size_t size = 1; size <= c.bytes.size(); ++size) {
            const auto exact = std::make_unique<unsigned char[]>(size);
            std::copy_n(c.bytes.begin(), size, exact.get());
            const bool verdict = rtl::ReadsAsEpilogue(exact.get(), size);
            for (const int after : {0x90, 0xc3, 0x5b}) {
                std::vector<unsigned char> followed(c.bytes.begin(), c.bytes.begin() + static_cast<long>(size));
                followed.push_back(static_cast<unsigned char>(after));
                EXPECT_EQ(rtl::ReadsAsEpilogue(followed.data(), size), verdict) << c.line << " cut at " << size;
            }
        }
    }
}

// A stack release is add rsp or lea rsp with REX.W; the same bytes in another form release nothing.
TEST(EpilogueCode, AStackReleaseNeedsItsWholeForm) {
    const Case cases[] = {
        {true, {0x48, 0x83, 0xc4, 0x08, 0xc3}, "add rsp, 8; ret"},
        {false, {0x40, 0x83, 0xc4, 0x08, 0xc3}, "add esp, 8; ret: no REX.W"},
        {true, {0x48, 0x81, 0xc4, 0x00, 0x01, 0x00, 0x00, 0xc3}, "add rsp, imm32; ret"},
        {false, {0x48, 0x8d, 0xc4, 0x00, 0x01, 0x00, 0x00, 0xc3}, "8d with a register operand, no lea"},
    };
    for (const Case& c : cases) EXPECT_EQ(rtl::ReadsAsEpilogue(c.bytes.data(), c.bytes.size()), c.epilogue) << c.line;
}

}  // namespace
