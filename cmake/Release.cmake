# The release zip of the Windows build: cmake --build --preset windows --target package
set(ICS_SIGN_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file to sign the packaged ics-repair.exe with; its password comes from the environment (ICS_SIGN_PASSWORD)")
# The password must never be kept in the cache, where it would stay on disk.
if(DEFINED CACHE{ICS_SIGN_PASSWORD})
    unset(ICS_SIGN_PASSWORD CACHE)
    message(FATAL_ERROR "ICS_SIGN_PASSWORD is read from the environment at build time only; do not pass it to cmake")
endif()

find_program(ICS_BASH bash REQUIRED)
set(ICS_PACKAGE_ZIP ${PROJECT_BINARY_DIR}/ics-repair-${PROJECT_VERSION}-win64.zip)
set(ICS_PACKAGE_ARGS $<TARGET_FILE:ics-repair> ${PROJECT_SOURCE_DIR}/README.md ${ICS_PACKAGE_ZIP})
if(ICS_SIGN_PKCS12)
    list(APPEND ICS_PACKAGE_ARGS ${ICS_SIGN_PKCS12})
endif()
add_custom_target(package
    COMMAND ${ICS_BASH} ${PROJECT_SOURCE_DIR}/scripts/package.sh ${ICS_PACKAGE_ARGS}
    DEPENDS ics-repair
    BYPRODUCTS ${ICS_PACKAGE_ZIP}
    COMMENT "Packing ics-repair-${PROJECT_VERSION}-win64.zip"
    VERBATIM)
