#include "wrapper/check/DefaultRun.h"

#include <gtest/gtest.h>

#include "FakeProcessApi.h"
#include "MachineStates.h"
#include "wrapper/check/Converge.h"
#include "wrapper/output/Interrupt.h"

namespace {

using fake::FakeProcessApi;

// A Ctrl+C after the handler is set and before the tool's start: no tool starts, and the interruption is
// said on standard error and recorded, in either mode that runs the tool.
TEST(DefaultRun, AnInterruptionBeforeTheStartIsSaidAndStartsNothing) {
    using Mode = wrapper::Outcome (*)(const std::function<void(std::string_view)>&, const wrapper::Budget&);
    const std::pair<const char*, Mode> modes[] = {{"without a mode", wrapper::RunDefault},
                                                  {"/ifneeded", wrapper::RunIfNeeded}};
    for (const auto& [name, run] : modes) {
        SCOPED_TRACE(name);
        FakeProcessApi fp;
        machine::SetUnrepaired(fp);
        fp.tool.stdOutWrites = {"Successful\r\n"};
        std::string out;
        wrapper::Outcome outcome;
        {
            const wrapper::InterruptWatch watch;
            ASSERT_NE(fp.consoleHandler, nullptr);
            fp.consoleHandler(win::CTRL_C_EVENT);
            outcome = run([&out](std::string_view bytes) { out += bytes; }, wrapper::Budget());
        }
        EXPECT_TRUE(fp.starts.empty());
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.event, wrapper::RunEvent::NoAnswer);
        EXPECT_EQ(fp.stdErr->bytes, "ics-repair-run: the run was interrupted (Ctrl+C)\r\n");
        EXPECT_TRUE(outcome.text.view().starts_with("no report: the run was interrupted (Ctrl+C)"))
            << outcome.text.view();
        EXPECT_EQ(fp.Problems(), std::vector<std::string>{});
    }
}

}  // namespace
