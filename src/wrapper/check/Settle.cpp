#include "wrapper/check/Settle.h"

#include "wrapper/check/State.h"
#include "wrapper/output/Interrupt.h"
#include "wrapper/win/Handles.h"

namespace wrapper {

using namespace win;

std::optional<std::uint32_t> Settle(const Budget& budget) {
    // A service's state cannot be waited on: it is read this often, for at most a minute.
    constexpr ULONGLONG kPollMs = 250;
    const unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return std::nullopt;
    const unique_schandle service(OpenServiceW(manager.get(), kServiceName.data(), SERVICE_QUERY_STATUS));
    if (!service) return std::nullopt;
    const std::uint32_t bound = budget.Left(60'000);
    const ULONGLONG start = GetTickCount64();
    const HANDLE closed = ConsoleClosedEvent();
    for (;;) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status)) return std::nullopt;
        const ULONGLONG waited = GetTickCount64() - start;
        if (!IsPending(status.dwCurrentState) || waited >= bound || Interruption()) return status.dwCurrentState;
        // The last pause ends at the bound, not past it; the console's close ends it at once.
        const auto pause = static_cast<DWORD>(bound - waited < kPollMs ? bound - waited : kPollMs);
        if (closed == nullptr || WaitForSingleObject(closed, pause) == WAIT_FAILED) Sleep(pause);
    }
}

}  // namespace wrapper
