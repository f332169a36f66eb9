# ics-repair-fleet.exe, the fleet view (Windows build only): built, hardened and made reproducible as the
# wrapper is (cmake/Fleet.cmake), with a version resource of its own.
add_executable(ics-repair-fleet src/fleet/main.cpp src/fleet/TerminateHandler.cpp src/fleet/win/ApiWin32.cpp
    ${ICS_STACK_GUARD_SOURCE} ${ICS_START_UP_SOURCE} ${ICS_STD_THROWS_SOURCE})
target_link_libraries(ics-repair-fleet PRIVATE ics_fleet)
foreach(target ics_fleet ics-repair-fleet)
    target_compile_options(${target} PRIVATE ${ICS_FLEET_COMPILE})
endforeach()
# Unlike the tool and the wrapper, the fleet view's speed counts where it reads every line of a year of a
# fleet's records: those files are optimised for speed (the option comes after the build's -Os), the rest
# for size.
set_source_files_properties(src/common/RecordLine.cpp src/fleet/Aggregate.cpp src/fleet/Scan.cpp
    TARGET_DIRECTORY ics_fleet PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Release>:-O2>)

target_link_options(ics-repair-fleet PRIVATE
    # wmain: the arguments in UTF-16.
    -municode
    -static -static-libgcc -static-libstdc++ -mconsole
    -fstack-protector-strong
    ${ICS_STACK_GUARD_ENTRY}
    -Wl,--dynamicbase,--high-entropy-va,--nxcompat
    # FindExInfoBasic and FIND_FIRST_EX_LARGE_FETCH need Windows 6.1.
    -Wl,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1
    -Wl,--no-insert-timestamp
    -Wl,--gc-sections
    -s
    -Wl,-Map=${PROJECT_BINARY_DIR}/ics-repair-fleet.map,--cref)

configure_file(${PROJECT_SOURCE_DIR}/res/ics-repair-fleet.rc.in ${PROJECT_BINARY_DIR}/ics-repair-fleet.rc @ONLY)
target_sources(ics-repair-fleet PRIVATE ${PROJECT_BINARY_DIR}/ics-repair-fleet.rc)
