#!/usr/bin/env bash
# Installs what building and testing ics-repair needs on Debian: the mingw-w64 cross toolchain, Wine to
# run the result, CMake with GoogleTest for the host tests, the clang lint tools, osslsigncode and openssl
# for the signed release, wixl with msitools and Python's olefile for the Windows Installer package, Node.js with npm for the bill of materials' validator (and the validator's pinned
# npm packages in tests/sbom), Chromium to load the fleet view's page headless, and the ru_RU.UTF-8 locale.
# Safe to run again: it installs only what is missing and says nothing when all is there.
set -euo pipefail

PACKAGES=(
    g++-mingw-w64-x86-64-win32
    mingw-w64-x86-64-dev
    binutils-mingw-w64-x86-64
    wine64
    cmake
    g++
    googletest
    libgtest-dev
    locales
    clang-format
    clang-tidy
    osslsigncode
    openssl
    python3
    wixl
    msitools
    python3-olefile
    chromium
)
LOCALE=ru_RU.UTF-8

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for package in "${PACKAGES[@]}"; do
    # dpkg -s also knows packages that were removed but left their config: only "installed" counts.
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
        missing+=("$package")
    fi
done
# Node.js may come from elsewhere than Debian, with its own npm: the commands count, not the packages.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ "${#missing[@]}" -gt 0 ]; then
    echo "installing: ${missing[*]}"
    "${SUDO[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q "${missing[@]}"
fi

# locale -a spells it ru_RU.utf8.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    echo "generating locale $LOCALE"
    if grep -q "^# *$LOCALE UTF-8" /etc/locale.gen; then
        "${SUDO[@]}" sed -i "s/^# *$LOCALE UTF-8/$LOCALE UTF-8/" /etc/locale.gen
    elif ! grep -q "^$LOCALE UTF-8" /etc/locale.gen; then
        echo "$LOCALE UTF-8" | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${SUDO[@]}" locale-gen >/dev/null
fi

# The validator of the bill of materials, at the versions the lock file pins; again when the lock changed.
sbom=$(cd "$(dirname "$0")/../tests/sbom" && pwd)
stamp=$sbom/node_modules/.ics-lock.sha256
if ! (cd "$sbom" && sha256sum --check --status "$stamp" 2>/dev/null); then
    echo "installing the bill of materials' validator (npm ci in tests/sbom)"
    (cd "$sbom" && npm ci --omit=optional --ignore-scripts --no-audit --no-fund --loglevel=error)
    (cd "$sbom" && sha256sum package-lock.json >"$stamp")
fi
