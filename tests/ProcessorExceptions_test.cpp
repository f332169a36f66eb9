#include "rtl/ProcessorExceptions.h"

#include <gtest/gtest.h>

#include "FakeWindows.h"

namespace {

const void* const kAddress = reinterpret_cast<const void*>(std::uintptr_t{0x140001535});

TEST(ProcessorExceptionReport, ErrorLineWithAClassAndMessageOfItsOwn) {
    struct Case {
        win::DWORD code;
        std::vector<std::uintptr_t> information;
        std::string line;
    };
    const Case cases[] = {
        {0xC0000005,
         {1, 0},
         "Error: EAccessViolation: Access violation at address 0000000140001535. Write of address 0000000000000000"},
        {0xC0000005,
         {0, 0x10},
         "Error: EAccessViolation: Access violation at address 0000000140001535. Read of address 0000000000000010"},
        {0xC0000005,
         {8, 0x140001535},
         "Error: EAccessViolation: Access violation at address 0000000140001535. Execution of address "
         "0000000140001535"},
        {0xC00000FD, {}, "Error: EStackOverflow: Stack overflow at address 0000000140001535"},
        {0xC0000094, {}, "Error: EDivByZero: Division by zero at address 0000000140001535"},
        {0xC0000096, {}, "Error: EPrivilege: Privileged instruction at address 0000000140001535"},
        {0xE0434F4D, {}, "Error: EExternalException: External exception E0434F4D at address 0000000140001535"},
    };
    for (const Case& c : cases) {
        fake::FakeWindows fw;
        fw.stdOut->type = win::FILE_TYPE_CHAR;
        const fake::Outcome outcome = fw.RunInChild([&] {
            rtl::ReportProcessorException(c.code, kAddress, c.information.data(),
                                          static_cast<win::DWORD>(c.information.size()));
        });
        EXPECT_EQ(outcome.stdOut, c.line + "\r\n");
        EXPECT_EQ(outcome.stdErr, "");
        EXPECT_EQ(outcome.exitCode, 0) << "reported like any other failure";
    }
}

TEST(ProcessorExceptionReport, FailedLineGoesToTheUnhandledReport) {
    fake::FakeWindows fw;
    fw.stdOut->type = win::FILE_TYPE_CHAR;
    fw.stdOut->failWrites = win::ERROR_ACCESS_DENIED;
    const fake::Outcome outcome =
        fw.RunInChild([] { rtl::ReportProcessorException(0xC00000FD, kAddress, nullptr, 0); });
    EXPECT_EQ(outcome.stdErr,
              "Exception EInOutError in module ics-repair.exe at 0000000000001000.\r\nFile access denied.\r\n\r\n");
    EXPECT_EQ(outcome.exitCode, 1);
}

}  // namespace
