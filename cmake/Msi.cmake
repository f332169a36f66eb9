# The Windows Installer package of the build's own executables: cmake --build --preset windows --target msi
# leaves ics-repair-VERSION-x64.msi in the build dir, unsigned. The release target (cmake/Release.cmake)
# builds the same package beside the zip from the executables it packs, signed when they are.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ICS_MSI ${PROJECT_BINARY_DIR}/ics-repair-${PROJECT_VERSION}-x64.msi)
set(ICS_MSI_NOTICES ${PROJECT_BINARY_DIR}/msi/THIRD-PARTY-NOTICES.txt)
add_custom_target(msi
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/msi
    # The notices the release carries, from the linker maps, as the release target makes them.
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/release/notices.py ics-repair ${PROJECT_VERSION}
        ${ICS_MSI_NOTICES}
        ics-repair.exe ${PROJECT_BINARY_DIR}/ics-repair.map ics-repair-run.exe ${PROJECT_BINARY_DIR}/ics-repair-run.map
        ics-repair-fleet.exe ${PROJECT_BINARY_DIR}/ics-repair-fleet.map
    COMMAND ${ICS_BASH} ${PROJECT_SOURCE_DIR}/scripts/release/msi.sh ${ICS_MSI} ${PROJECT_VERSION}
        $<TARGET_FILE:ics-repair> $<TARGET_FILE:ics-repair-run> $<TARGET_FILE:ics-repair-fleet> ${ICS_MSI_NOTICES}
    DEPENDS ics-repair ics-repair-run ics-repair-fleet
    BYPRODUCTS ${ICS_MSI} ${ICS_MSI_NOTICES}
    COMMENT "Building ics-repair-${PROJECT_VERSION}-x64.msi"
    VERBATIM)
