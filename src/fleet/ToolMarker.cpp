#include "fleet/ToolMarker.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "fleet/Budget.h"
#include "fleet/Messages.h"
#include "win/ProcessHandles.h"

namespace fleet {

namespace {

using namespace win::process;

// Who may do what with the marker: an open, which is all a later run does, needs SYNCHRONIZE only, and only
// the accounts that may repair have it. OWNER RIGHTS with the same right, so that the creator keeps no
// implicit READ_CONTROL or WRITE_DAC.
struct Grant {
    std::uint8_t authority;  // the last byte of the SID's identifier authority
    std::uint8_t subCount;
    std::array<std::uint32_t, 2> sub;
    DWORD rights;
};
constexpr Grant kMarkerGrants[] = {
    {5, 1, {18, 0}, SYNCHRONIZE},    // S-1-5-18, SYSTEM
    {5, 2, {32, 544}, SYNCHRONIZE},  // S-1-5-32-544, Administrators
    {3, 1, {4, 0}, SYNCHRONIZE},     // S-1-3-4, OWNER RIGHTS
};

constexpr std::size_t AceSize(const Grant& grant) {
    return 8 + 8 + 4 * std::size_t{grant.subCount};  // ACE header and mask, SID header, sub-authorities
}

constexpr std::size_t DaclSize() {
    std::size_t size = 8;  // the ACL header
    for (const Grant& grant : kMarkerGrants) size += AceSize(grant);
    return size;
}

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kDescriptorSize = kHeaderSize + DaclSize();

// A self-relative security descriptor with that DACL of access-allowed entries and nothing else (owner,
// group and SACL are the creator's defaults), laid out as Windows reads it, little-endian.
constexpr std::array<std::uint8_t, kDescriptorSize> BuildDescriptor() noexcept {
    std::array<std::uint8_t, kDescriptorSize> bytes{};
    std::size_t at = 0;
    const auto put = [&bytes, &at](std::size_t value, int count) {
        for (int i = 0; i < count; ++i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(1, 1);                         // revision
    put(0, 1);                         // reserved
    put(0x8004, 2);                    // SE_SELF_RELATIVE | SE_DACL_PRESENT
    put(0, 4);                         // no owner
    put(0, 4);                         // no group
    put(0, 4);                         // no SACL
    put(kHeaderSize, 4);               // the DACL follows the header
    put(2, 1);                         // ACL revision
    put(0, 1);                         // reserved
    put(DaclSize(), 2);                // ACL size
    put(std::size(kMarkerGrants), 2);  // ACE count
    put(0, 2);                         // reserved
    for (const Grant& grant : kMarkerGrants) {
        put(0, 1);  // ACCESS_ALLOWED_ACE_TYPE
        put(0, 1);  // no inheritance flags
        put(AceSize(grant), 2);
        put(grant.rights, 4);
        put(1, 1);  // SID revision
        put(grant.subCount, 1);
        put(0, 5);  // the identifier authority, most significant bytes first
        put(grant.authority, 1);
        for (std::size_t i = 0; i < grant.subCount; ++i) put(grant.sub[i], 4);
    }
    return bytes;
}

// Data, not code, and writable only because the attributes' pointer is: Windows only reads it.
alignas(4) std::array<std::uint8_t, kDescriptorSize> markerSecurity = BuildDescriptor();

// ERROR_SUCCESS while some process holds the marker; ERROR_FILE_NOT_FOUND once no tool is at work. The
// handle is closed at once: this run's own handle must not keep the name alive.
DWORD LookForMarker() {
    const unique_handle marker(OpenEventW(SYNCHRONIZE, 0, kToolMarkerName));
    return marker ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

HANDLE CreateToolMarker(std::string& reason) {
    SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), markerSecurity.data(), 1};
    // Never signalled: only its name matters.
    const HANDLE marker = CreateEventExW(&attributes, kToolMarkerName, 0, SYNCHRONIZE);
    if (marker == nullptr) {
        const DWORD error = GetLastError();
        reason = SayNoReport("cannot mark the run of ics-repair.exe for later runs", "CreateEventExW", error);
    }
    return marker;
}

bool WaitForEarlierTool(std::uint32_t waitMs, std::string& reason) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const DWORD found = LookForMarker();
        if (found == ERROR_FILE_NOT_FOUND) return true;
        if (found != ERROR_SUCCESS) {
            reason = SayNoReport("cannot look for the tool of an earlier run", "OpenEventW", found);
            return false;
        }
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= waitMs) {
            reason = RanOut("waiting for an earlier run's tool");
            SayOnStdErr(reason);
            return false;
        }
        const ULONGLONG left = waitMs - waited;
        Sleep(static_cast<DWORD>(left < kEarlierToolPollMs ? left : kEarlierToolPollMs));
    }
}

}  // namespace fleet
