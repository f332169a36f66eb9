#include "tool/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "FakeWindows.h"

namespace {

TEST(TrimMessageEnd, RemovesEveryTrailingBlankControlAndPeriod) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Access is denied.\r\n", u"Access is denied"},
        {u"Mixed. . \r\n.\t..\n", u"Mixed"},
        {u"v1.2 keeps its inner period.", u"v1.2 keeps its inner period"},
        {u"No end", u"No end"},
        {u"...\r\n", u""},
        {u"", u""},
        {u"Tab\x01\x1F ", u"Tab"},
        {u"Ends in !\r\n", u"Ends in !"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(rtl::TrimMessageEnd(text), expected) << fake::Narrow(text);
}

TEST(InOutErrorMessage, TextsOfTheResultCodes) {
    const std::pair<std::int32_t, std::u16string> cases[] = {
        {2, u"File not found"},
        {3, u"Invalid filename"},
        {4, u"Too many open files"},
        {5, u"File access denied"},
        {100, u"Read beyond end of file"},
        {101, u"Disk full"},
        {106, u"Invalid numeric input"},
        {105, u"I/O error 105"},
        {112, u"I/O error 112"},
        {0, u"I/O error 0"},
        {-7, u"I/O error -7"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(rtl::InOutErrorMessage(code), text) << code;
        const rtl::EInOutError failure(code, nullptr);
        EXPECT_EQ(failure.ErrorCode(), code);
        EXPECT_EQ(failure.Message(), text);
        EXPECT_EQ(std::u16string(failure.ClassName()), u"EInOutError");
    }
}

TEST(RaiseOSError, MessageFromTheCodeAndTheSystemText) {
    struct Case {
        win::DWORD code;
        std::optional<std::u16string> systemText;
        std::u16string additional;
        std::u16string message;
    };
    const Case cases[] = {
        {5, u"Access is denied.\r\n", u"", u"System Error.  Code: 5.\r\nAccess is denied"},
        {1058, u"Cannot start.  %1 stays.\r\n", u"", u"System Error.  Code: 1058.\r\nCannot start.  %1 stays"},
        {0x80070005, u"Denied.", u"", u"System Error.  Code: -2147024891.\r\nDenied"},
        {0x80000000, std::nullopt, u"", u"System Error.  Code: -2147483648.\r\n"},
        {1234, std::nullopt, u"", u"System Error.  Code: 1234.\r\n"},
        {6, u"X", u"", u"System Error.  Code: 6.\r\nX"},
        {5, u"Access is denied.\r\n", u" (more)", u"System Error.  Code: 5.\r\nAccess is denied (more)"},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        if (c.systemText) fw.messages[c.code] = *c.systemText;
        try {
            rtl::RaiseOSError(c.code, c.additional);
            FAIL();
        } catch (const rtl::EOSError& failure) {
            EXPECT_EQ(failure.Message(), c.message) << c.code;
            EXPECT_EQ(failure.ErrorCode(), c.code);
            EXPECT_EQ(std::u16string(failure.ClassName()), u"EOSError");
            EXPECT_NE(failure.RaiseAddress(), nullptr);
        }
        EXPECT_EQ(fw.calls.at(0), "FormatMessageW(0x3300, null, " + std::to_string(c.code) + ", 0, buffer, 0, null)");
        EXPECT_TRUE(fw.Leaks().empty()) << "the system's buffer is freed";
    }
}

TEST(RaiseOSError, CodeZeroLooksUpNoText) {
    fake::FakeWindows fw;
    try {
        rtl::RaiseOSError(0);
        FAIL();
    } catch (const rtl::EOSError& failure) {
        EXPECT_EQ(failure.Message(), u"A call to an OS function failed");
        EXPECT_EQ(failure.ErrorCode(), 0u);
    }
    EXPECT_TRUE(fw.calls.empty());
}

TEST(EOutOfMemory, ExhaustedMemoryRaisesItWithoutAllocating) {
    rtl::InstallOutOfMemoryHandler();
    fake::FailAllocations(true);
    bool raised = false;
    try {
        auto* never = new char[16];
        delete[] never;
    } catch (const rtl::Exception& failure) {
        fake::FailAllocations(false);
        raised = true;
        EXPECT_EQ(std::u16string(failure.ClassName()), u"EOutOfMemory");
        EXPECT_EQ(failure.Message(), u"Out of memory");
        EXPECT_NE(dynamic_cast<const rtl::EHeapException*>(&failure), nullptr);
        EXPECT_NE(dynamic_cast<const std::bad_alloc*>(&failure), nullptr);
    }
    fake::FailAllocations(false);
    std::set_new_handler(nullptr);
    EXPECT_TRUE(raised);
}

TEST(Exception, ClassNamesAreThoseOfTheMostDerivedClass) {
    const rtl::Exception plain(u"m");
    const rtl::ERegistryException registry(u"r");
    const rtl::EOSError os(5, u"o", nullptr);
    const rtl::Exception& asBase = registry;
    EXPECT_EQ(std::u16string(plain.ClassName()), u"Exception");
    EXPECT_EQ(std::u16string(asBase.ClassName()), u"ERegistryException");
    EXPECT_EQ(std::u16string(static_cast<const rtl::Exception&>(os).ClassName()), u"EOSError");
    EXPECT_EQ(asBase.Message(), u"r");
}

}  // namespace
