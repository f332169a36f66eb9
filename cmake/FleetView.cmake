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

# FindExInfoBasic and FIND_FIRST_EX_LARGE_FETCH need Windows 6.1.
ics_link_console_program(ics-repair-fleet 1)

configure_file(${PROJECT_SOURCE_DIR}/res/ics-repair-fleet.rc.in ${PROJECT_BINARY_DIR}/ics-repair-fleet.rc @ONLY)
target_sources(ics-repair-fleet PRIVATE ${PROJECT_BINARY_DIR}/ics-repair-fleet.rc)
