# ics-repair-run.exe, the fleet wrapper (Windows build only): the same warnings, static run time, console
# subsystem, hardening, reproducibility and a version resource of its own, as ics-repair.exe has.
enable_language(RC)

add_executable(ics-repair-run src/wrapper/main.cpp src/wrapper/TerminateHandler.cpp src/wrapper/win/ApiWin32.cpp)
# advapi32: the registry and service reads of its checks.
target_link_libraries(ics-repair-run PRIVATE ics_wrapper advapi32)

set(ICS_FLEET_COMPILE
    ${ICS_WARNINGS}
    -fstack-protector-strong
    # Each function in a section of its own, so that the linker drops what the wrapper never calls.
    -ffunction-sections
    -fdata-sections
    # The binary dir may lie inside the source dir: gcc tries the last map first.
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
foreach(target ics_record ics_wrapper ics-repair-run)
    target_compile_options(${target} PRIVATE ${ICS_FLEET_COMPILE})
endforeach()
# On this target a zero static in a section of its own is stored in the file: the end's buffers (the log's
# paths, 64 KiB each, and its job) stay in the one .bss, which takes no bytes of the file.
set_source_files_properties(src/wrapper/report/LogFile.cpp src/wrapper/report/LogPath.cpp
    PROPERTIES COMPILE_OPTIONS -fno-data-sections)

# The stack guard's seed and failure, and the entry ahead of the C run time's, as in the tool; the library's
# throw helpers of the tool's too.
target_sources(ics-repair-run PRIVATE ${ICS_STACK_GUARD_SOURCE} ${ICS_START_UP_SOURCE} ${ICS_STD_THROWS_SOURCE})

# The link of a program beside the tool: wmain (the arguments in UTF-16), static run time, console subsystem,
# the stack guard's entry, hardening, the oldest Windows 6.MINOR it runs on in its header, no time stamp,
# unused sections dropped, stripped, and its linker map.
function(ics_link_console_program target minor)
    target_link_options(${target} PRIVATE
        -municode
        -static -static-libgcc -static-libstdc++ -mconsole
        -fstack-protector-strong
        ${ICS_STACK_GUARD_ENTRY}
        -Wl,--dynamicbase,--high-entropy-va,--nxcompat
        -Wl,--major-os-version,6,--minor-os-version,${minor},--major-subsystem-version,6,--minor-subsystem-version,${minor}
        -Wl,--no-insert-timestamp
        -Wl,--gc-sections
        -s
        -Wl,-Map=${PROJECT_BINARY_DIR}/${target}.map,--cref)
endfunction()

# The tool it runs needs Windows 6.0; the wrapper says so in its header too.
ics_link_console_program(ics-repair-run 0)

set(ICS_VERSION_COMMA ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
set(ICS_VERSION_DOTTED ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
configure_file(${PROJECT_SOURCE_DIR}/res/ics-repair-run.rc.in ${PROJECT_BINARY_DIR}/ics-repair-run.rc @ONLY)
target_sources(ics-repair-run PRIVATE ${PROJECT_BINARY_DIR}/ics-repair-run.rc)

# The message table of the wrapper's events: the message compiler makes a resource script and the table's
# binary from res/ics-repair-run-events.mc, and the version resource's script includes that script. -c sets
# the customer bit of the ids, -U writes the texts in UTF-16.
find_program(ICS_WINDMC ${ICS_MINGW_TRIPLE}-windmc REQUIRED)
set(ICS_EVENTS_DIR ${PROJECT_BINARY_DIR}/events)
set(ICS_EVENTS_OUTPUT ${ICS_EVENTS_DIR}/ics-repair-run-events.rc ${ICS_EVENTS_DIR}/MSG00409.bin)
add_custom_command(OUTPUT ${ICS_EVENTS_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ICS_EVENTS_DIR}
    COMMAND ${ICS_WINDMC} -c -U -h ${ICS_EVENTS_DIR} -r ${ICS_EVENTS_DIR}
        ${PROJECT_SOURCE_DIR}/res/ics-repair-run-events.mc
    DEPENDS ${PROJECT_SOURCE_DIR}/res/ics-repair-run-events.mc
    COMMENT "Compiling the wrapper's event messages"
    VERBATIM)
target_include_directories(ics-repair-run PRIVATE ${ICS_EVENTS_DIR})
set_source_files_properties(${PROJECT_BINARY_DIR}/ics-repair-run.rc PROPERTIES OBJECT_DEPENDS "${ICS_EVENTS_OUTPUT}")

# A test build of the wrapper for the Wine case of a run that runs out of memory: the same sources, its
# malloc wrapped so that the allocations fail from the Nth on (tests/wine/programs/MemoryProbe.cpp). Not in
# a release.
add_executable(ics-memory-probe-run src/wrapper/main.cpp src/wrapper/TerminateHandler.cpp
    src/wrapper/win/ApiWin32.cpp tests/wine/programs/MemoryProbe.cpp
    tests/wine/programs/WrappedMalloc.cpp
    ${ICS_STACK_GUARD_SOURCE} ${ICS_START_UP_SOURCE} ${ICS_STD_THROWS_SOURCE})
target_link_libraries(ics-memory-probe-run PRIVATE ics_wrapper advapi32)
target_compile_options(ics-memory-probe-run PRIVATE ${ICS_FLEET_COMPILE})
target_compile_definitions(ics-memory-probe-run PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
target_link_options(ics-memory-probe-run PRIVATE -municode -static -static-libgcc -static-libstdc++ -mconsole
    -fstack-protector-strong ${ICS_STACK_GUARD_ENTRY} -Wl,--wrap=malloc)
