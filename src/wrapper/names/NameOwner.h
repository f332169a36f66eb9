// Whose a named object is. Any program may create a name in the global namespace first; the wrapper's own
// carry an owner only SYSTEM and an elevated administrator can give (LockSecurity.h), so a name found with
// another owner, or with none, is another program's, and no run waits for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/win/Api.h"

namespace wrapper {

// Nothing when `object` (opened with READ_CONTROL) is owned by SYSTEM or Administrators; else
// MadeByAnother; or `cannotRead` with the call that could not read the owner or write it out.
MaybeFailure NotTheWrappers(win::HANDLE object, std::u16string_view name, std::string_view cannotRead);

// "NAME was made by another program (owner SID)", or "(no owner)".
Failure MadeByAnother(std::u16string_view name, const std::optional<std::string>& owner);

}  // namespace wrapper
