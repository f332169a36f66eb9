// States of the fake machine that the wrapper's checks read: the persistence value and the sharing service.
#pragma once

#include <vector>

#include "FakeProcessApi.h"
#include "fleet/State.h"

namespace machine {

namespace wp = win::process;

inline const std::u16string kKey(fleet::kToolKey);
inline const std::u16string kValue(fleet::kToolValue);
inline const std::u16string kService(fleet::kServiceName);

// The value as given (nullopt: the key is there, the value is not); the service installed with this start
// type and these states.
inline void Set(fake::FakeProcessApi& fp, std::optional<fake::RegistryValue> value, wp::DWORD startType,
                std::vector<wp::DWORD> states) {
    auto& values = fp.machine.registry[kKey];
    values.clear();
    if (value) values[kValue] = *value;
    fake::ScriptedService& service = fp.machine.services[kService];
    service.startType = startType;
    service.states = std::move(states);
    service.queried = 0;
}

inline void SetRepaired(fake::FakeProcessApi& fp) {
    Set(fp, fake::Dword(1), wp::SERVICE_AUTO_START, {wp::SERVICE_RUNNING});
}

// As a machine that has never been repaired: no value, the service manual and stopped.
inline void SetUnrepaired(fake::FakeProcessApi& fp) {
    Set(fp, std::nullopt, wp::SERVICE_DEMAND_START, {wp::SERVICE_STOPPED});
}

constexpr const char* kUnrepairedLine =
    "Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is "
    "stopped";

}  // namespace machine
