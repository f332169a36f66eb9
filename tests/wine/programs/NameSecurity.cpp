// ics-name-security: converts the wrapper's SDDL strings for its named objects as the wrapper does and
// compares each descriptor with the self-relative bytes the wrapper's objects must carry. Prints "same" or
// both byte strings for each; exit status 0 when every one is the same.
#include "wrapper/names/NameOwner.h"

#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The 20-byte header (revision 1, DACL present and self-relative, the owner at 92, no group nor SACL, the
// DACL at 20), the DACL (revision 2, 72 bytes, 3 access-allowed ACEs of MASK for S-1-5-18, S-1-5-32-544 and
// S-1-3-4), then the owner, S-1-5-32-544.
std::vector<std::uint8_t> Expected(std::uint8_t maskLow) {
    return {
        0x01,    0x00, 0x04, 0x80, 0x5C,    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    0x00, 0x00, 0x00,
        0x14,    0x00, 0x00, 0x00, 0x02,    0x00, 0x48, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,    0x00, 0x14, 0x00,
        maskLow, 0x00, 0x12, 0x00, 0x01,    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x12,    0x00, 0x00, 0x00,
        0x00,    0x00, 0x18, 0x00, maskLow, 0x00, 0x12, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00,    0x00, 0x00, 0x05,
        0x20,    0x00, 0x00, 0x00, 0x20,    0x02, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, maskLow, 0x00, 0x12, 0x00,
        0x01,    0x01, 0x00, 0x00, 0x00,    0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01,    0x02, 0x00, 0x00,
        0x00,    0x00, 0x00, 0x05, 0x20,    0x00, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00,
    };
}

void PrintBytes(const char* label, const std::uint8_t* bytes, std::size_t size) {
    std::printf("%s:", label);
    for (std::size_t i = 0; i < size; ++i) std::printf(" %02X", bytes[i]);
    std::printf("\n");
}

bool Same(const char* name, const char16_t* sddl, const std::vector<std::uint8_t>& expected) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<LPCWSTR>(sddl), SDDL_REVISION_1,
                                                              &descriptor, &size)) {
        std::printf("%s: the conversion failed, error %lu\n", name, GetLastError());
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(descriptor);
    const bool same = size == expected.size() && std::equal(expected.begin(), expected.end(), bytes);
    if (same) {
        std::printf("%s: same\n", name);
    } else {
        std::printf("%s: differs\n", name);
        PrintBytes("expected", expected.data(), expected.size());
        PrintBytes("made", bytes, size);
    }
    LocalFree(descriptor);
    return same;
}

}  // namespace

int main() {
    const bool lock = Same("lock", wrapper::kLockSddl, Expected(0x01));
    const bool marker = Same("marker", wrapper::kMarkerSddl, Expected(0x00));
    return lock && marker ? 0 : 1;
}
