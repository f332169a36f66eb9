#include "tool/Registry.h"

#include "tool/rtl/Exceptions.h"

TRegistry::TRegistry(win::DWORD access) : access_(access), rootKey_(win::HKEY_LOCAL_MACHINE) {}

TRegistry::~TRegistry() {
    CloseKey();
}

bool TRegistry::OpenKey(std::u16string_view key, bool canCreate) {
    win::HKEY parent = currentKey_ ? currentKey_.get() : rootKey_;
    if (!key.empty() && key.front() == u'\\') {
        key.remove_prefix(1);
        parent = rootKey_;
    }
    if (!canCreate || key.empty()) return false;

    const std::u16string path(key);
    win::HKEY opened = nullptr;
    const win::LSTATUS result = win::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                                                     access_, nullptr, &opened, nullptr);
    if (result != win::ERROR_SUCCESS) return false;
    currentKey_.reset(opened);
    return true;
}

void TRegistry::WriteInteger(std::u16string_view name, std::int32_t value) {
    const std::u16string valueName(name);
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint8_t data[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                  static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    if (win::RegSetValueExW(currentKey_.get(), valueName.c_str(), 0, win::REG_DWORD, data, sizeof data) !=
        win::ERROR_SUCCESS) {
        throw rtl::ERegistryException(u"Failed to set data for '" + valueName + u"'");
    }
}

// With LazyWrite always true here, closing never asks for a flush.
void TRegistry::CloseKey() noexcept {
    currentKey_.reset();
}
