# The release of the Windows build: cmake --build --preset windows --target package makes the zip, the
# Windows Installer package beside it, and the SHA-256 of both.
set(ICS_SIGN_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file to sign the packaged executables with; its password comes from the environment (ICS_SIGN_PASSWORD)")
# The password must never be kept in the cache, where it would stay on disk.
if(DEFINED CACHE{ICS_SIGN_PASSWORD})
    unset(ICS_SIGN_PASSWORD CACHE)
    message(FATAL_ERROR "ICS_SIGN_PASSWORD is read from the environment at build time only; do not pass it to cmake")
endif()

find_program(ICS_BASH bash REQUIRED)
set(ICS_PACKAGE_ZIP ${PROJECT_BINARY_DIR}/ics-repair-${PROJECT_VERSION}-win64.zip)
set(ICS_PACKAGE_MSI ${PROJECT_BINARY_DIR}/ics-repair-${PROJECT_VERSION}-x64.msi)
set(ICS_PACKAGE_SUMS ${PROJECT_BINARY_DIR}/ics-repair-${PROJECT_VERSION}-SHA256SUMS)
# Each executable goes with the linker map written beside it: the notices and the bill are made from it.
set(ICS_PACKAGE_EXES
    --exe $<TARGET_FILE:ics-repair> ${PROJECT_BINARY_DIR}/ics-repair.map
    --exe $<TARGET_FILE:ics-repair-run> ${PROJECT_BINARY_DIR}/ics-repair-run.map
    --exe $<TARGET_FILE:ics-repair-fleet> ${PROJECT_BINARY_DIR}/ics-repair-fleet.map)
# The task definitions beside the executables, as the installer package puts them, for a copy of the zip's
# files; then every document the README links to, so that each link of the packed documents resolves inside
# the zip.
set(ICS_PACKAGE_DOCS
    --doc ics-repair-task.xml ${PROJECT_SOURCE_DIR}/packaging/ics-repair-task.xml
    --doc ics-repair-daily-task.xml ${PROJECT_SOURCE_DIR}/packaging/ics-repair-daily-task.xml)
foreach(doc README.md CHANGELOG.md docs/tool.md docs/wrapper.md docs/deployment.md docs/release.md
        docs/development.md docs/fleet.md docs/fleet-page.png)
    list(APPEND ICS_PACKAGE_DOCS --doc ${doc} ${PROJECT_SOURCE_DIR}/${doc})
endforeach()
set(ICS_PACKAGE_TARGETS ics-repair ics-repair-run ics-repair-fleet)
set(ICS_PACKAGE_ARGS ${ICS_PACKAGE_ZIP} ${PROJECT_VERSION} --msi ${ICS_PACKAGE_MSI} ${ICS_PACKAGE_SUMS})
if(ICS_SIGN_PKCS12)
    list(APPEND ICS_PACKAGE_ARGS --sign ${ICS_SIGN_PKCS12})
endif()
list(APPEND ICS_PACKAGE_ARGS ${ICS_PACKAGE_EXES} ${ICS_PACKAGE_DOCS})
add_custom_target(package
    COMMAND ${ICS_BASH} ${PROJECT_SOURCE_DIR}/scripts/package.sh ${ICS_PACKAGE_ARGS}
    DEPENDS ${ICS_PACKAGE_TARGETS}
    BYPRODUCTS ${ICS_PACKAGE_ZIP} ${ICS_PACKAGE_MSI} ${ICS_PACKAGE_SUMS}
    COMMENT "Packing ics-repair-${PROJECT_VERSION}-win64.zip and ics-repair-${PROJECT_VERSION}-x64.msi"
    VERBATIM)

# The installer package alone, of the build's own executables.
include(${CMAKE_CURRENT_LIST_DIR}/Msi.cmake)
