/*
 * Turns an SDDL string into a security descriptor owned by the caller, or into a Failure that
 * carries the conversion's Windows error.
 */
#include "wrapper/names/LockSecurity.h"

#include <string>

namespace wrapper {

using namespace win;

Result<unique_local> NameSecurity(const char16_t* sddl, std::string_view failing) {
    void* descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return Failure{std::string(failing), "ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError()};
    }
    return unique_local(descriptor);
}

}  // namespace wrapper
