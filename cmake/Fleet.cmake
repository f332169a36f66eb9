# ics-repair-run.exe, the fleet wrapper (Windows build only): the same warnings, static run time, console
# subsystem, hardening, reproducibility and a version resource of its own, as ics-repair.exe has.
enable_language(RC)

add_executable(ics-repair-run src/fleet/main.cpp src/fleet/TerminateHandler.cpp src/win/ProcessApiWin32.cpp)
# advapi32: the registry and service reads of its checks.
target_link_libraries(ics-repair-run PRIVATE ics_fleet advapi32)

set(ICS_FLEET_COMPILE
    ${ICS_WARNINGS}
    -fstack-protector-strong
    # Each function in a section of its own, so that the linker drops what the wrapper never calls.
    -ffunction-sections
    -fdata-sections
    # The binary dir may lie inside the source dir: gcc tries the last map first.
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
foreach(target ics_fleet ics-repair-run)
    target_compile_options(${target} PRIVATE ${ICS_FLEET_COMPILE})
endforeach()

# The stack guard's seed and failure, and the entry ahead of the C run time's, as in the tool; the library's
# throw helpers of the tool's too.
target_sources(ics-repair-run PRIVATE ${ICS_STACK_GUARD_SOURCE} ${ICS_STD_THROWS_SOURCE})

target_link_options(ics-repair-run PRIVATE
    # wmain: the arguments in UTF-16.
    -municode
    -static -static-libgcc -static-libstdc++ -mconsole
    -fstack-protector-strong
    ${ICS_STACK_GUARD_ENTRY}
    -Wl,--dynamicbase,--high-entropy-va,--nxcompat
    # The tool it runs needs Windows 6.0; the wrapper says so in its header too.
    -Wl,--major-os-version,6,--minor-os-version,0,--major-subsystem-version,6,--minor-subsystem-version,0
    -Wl,--no-insert-timestamp
    -Wl,--gc-sections
    -s
    -Wl,-Map=${PROJECT_BINARY_DIR}/ics-repair-run.map,--cref)

set(ICS_VERSION_COMMA ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
set(ICS_VERSION_DOTTED ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
configure_file(${PROJECT_SOURCE_DIR}/res/ics-repair-run.rc.in ${PROJECT_BINARY_DIR}/ics-repair-run.rc @ONLY)
target_sources(ics-repair-run PRIVATE ${PROJECT_BINARY_DIR}/ics-repair-run.rc)
