// The machine's three facts, read without changing anything, and the check line and status they give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wrapper/base/Failure.h"
#include "wrapper/base/Status.h"

namespace wrapper {

constexpr std::u16string_view kToolKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedAccess";
constexpr std::u16string_view kToolValue = u"EnableRebootPersistConnection";
constexpr std::u16string_view kServiceName = u"SharedAccess";

struct ValueFact {
    enum class Kind { Missing, NotDword, Dword } kind = Kind::Missing;
    std::uint32_t data = 0;  // for Dword
};

struct ServiceFact {
    bool installed = false;
    std::uint32_t startType = 0;   // QUERY_SERVICE_CONFIGW.dwStartType; delayed automatic start is automatic too
    std::uint32_t state = 0;       // SERVICE_STATUS.dwCurrentState
    bool allAccessDenied = false;  // the tool's own open for the start would be refused
};

struct Facts {
    ValueFact value;
    ServiceFact service;
};

struct Check {
    int status = kNoReport;  // kSucceeded (Repaired), kFailed (Not repaired), kNoReport (Cannot check)
    std::string line;        // "Repaired", "Not repaired: ...", "Cannot check: ..."; without its line end
    Facts facts;             // with kNoReport the defaults: not installed, so the tool is given its run
    MaybeFailure failure;    // with kNoReport, for standard error: "cannot check WHAT (CALL, ...)"
};

// As read (/check), a starting service counts as running; settled (/ifneeded), anything pending fails.
enum class Judging { AsRead, Settled };

Check Judge(const Facts& facts, Judging judging);
bool IsPending(std::uint32_t state);
// False where the tool would break the service (disabled, paused, pending, refused all access); not installed, true.
bool ToolCanRepair(const ServiceFact& service);

// Reads with read access only, up to the first read that fails, and judges.
Check CheckState(Judging judging);

// The error of an open with all access, as the tool's for the start, closed at once; 0 when it opened.
std::uint32_t AllAccessOpenError();

}  // namespace wrapper
