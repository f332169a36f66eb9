#!/usr/bin/env python3
"""Checks one property of ics-repair.exe, ics-repair-run.exe or ics-repair-fleet.exe; prints what it found and exits 1 when
the property does not hold.

Usage: pe_check.py CHECK EXE [ARGS...]
Header values come from objdump -p; resources and section flags are read from the file itself,
since objdump prints neither the resource contents nor the raw section characteristics.
"""
import os
import re
import struct
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"
ALLOWED_DLLS = {"kernel32.dll", "advapi32.dll", "msvcrt.dll"}
RT_VERSION = 16
RT_MANIFEST = 24
# Per executable: the most bytes it may take. The fleet view's is about 15% above its size when it came into
# the release (120,320 bytes, its reading optimised for speed), as the wrapper's is above its own.
SIZE_LIMITS = {"ics-repair.exe": 130_000, "ics-repair-run.exe": 160_000, "ics-repair-fleet.exe": 140_000}
# Per executable: its version strings, and the library and target whose objects the stack guard must cover.
VERSION_STRINGS = {
    "ics-repair.exe": ("Repairs Internet Connection Sharing persistence", "ics-repair"),
    "ics-repair-run.exe": ("Runs ics-repair and turns its report into an exit status", "ics-repair-run"),
    "ics-repair-fleet.exe": ("Shows every computer's last ics-repair answer from a log folder", "ics-repair-fleet"),
}
PROTECTED_OBJECTS = {
    "ics-repair.exe": ("libics_tool.a(", "ics-repair.dir"),
    "ics-repair-run.exe": ("libics_wrapper.a(", "ics-repair-run.dir"),
    "ics-repair-fleet.exe": ("libics_fleet.a(", "ics-repair-fleet.dir"),
}


class Failure(Exception):
    pass


def require(condition, message):
    if not condition:
        raise Failure(message)


def objdump(*args):
    return subprocess.run([OBJDUMP, *args], check=True, capture_output=True, text=True).stdout


def header_field(dump, name):
    match = re.search(rf"^{name}\s+([0-9a-fA-F]+)", dump, re.M)
    require(match is not None, f"objdump -p shows no {name}")
    return int(match.group(1), 16)


class Pe:
    def __init__(self, path):
        with open(path, "rb") as file:
            self.data = file.read()
        require(self.data[:2] == b"MZ", "no MZ header")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        require(self.data[pe:pe + 4] == b"PE\0\0", "no PE signature")
        self.machine, count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", self.data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", self.data, optional)[0]
        require(self.magic == 0x20B, f"optional header magic {self.magic:#x}, not PE32+")
        self.directories = optional + 112
        self.sections = []
        for index in range(count):
            offset = optional + optional_size + 40 * index
            name = self.data[offset:offset + 8].rstrip(b"\0").decode("ascii", "replace")
            vsize, rva, raw_size, raw_offset = struct.unpack_from("<IIII", self.data, offset + 8)
            flags = struct.unpack_from("<I", self.data, offset + 36)[0]
            self.sections.append((name, rva, max(vsize, raw_size), raw_offset, flags))

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def offset(self, rva):
        for _, start, size, raw, _ in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise Failure(f"RVA {rva:#x} lies in no section")

    def resource_entries(self, directory_offset):
        """(id or name, is_directory, offset relative to the resource root) for each entry of one directory."""
        names, ids = struct.unpack_from("<HH", self.data, directory_offset + 12)
        entries = []
        for index in range(names + ids):
            key, value = struct.unpack_from("<II", self.data, directory_offset + 16 + 8 * index)
            entries.append((None if key & 0x80000000 else key, bool(value & 0x80000000), value & 0x7FFFFFFF))
        return entries

    def resources(self):
        """Type id -> list of resource bodies (bytes); named types are keyed None."""
        rva, size = self.directory(2)
        if size == 0:
            return {}
        root = self.offset(rva)
        found = {}
        for type_id, _, names in self.resource_entries(root):
            bodies = found.setdefault(type_id, [])
            for _, _, languages in self.resource_entries(root + names):
                for _, is_directory, leaf in self.resource_entries(root + languages):
                    require(not is_directory, "resource tree deeper than type/name/language")
                    data_rva, data_size = struct.unpack_from("<II", self.data, root + leaf)
                    start = self.offset(data_rva)
                    bodies.append(self.data[start:start + data_size])
        return found


def version_node(data, offset):
    """One VS_VERSIONINFO-style node: (key, value bytes, type, children, end offset)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    while position < end:
        child = version_node(data, position)
        children.append(child)
        position = (child[4] + 3) & ~3
    return key, value, value_type, children, end


def version_info(body):
    key, fixed, _, children, _ = version_node(body, 0)
    require(key == "VS_VERSION_INFO", f"version resource key {key!r}")
    require(len(fixed) >= 52, "version resource has no VS_FIXEDFILEINFO")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    require(signature == 0xFEEF04BD, f"VS_FIXEDFILEINFO signature {signature:#x}")

    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    strings = {}
    for child_key, _, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, _, entries, _ in tables:
                for name, value, _, _, _ in entries:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), strings


def check_format(path):
    pe = Pe(path)
    print(f"machine {pe.machine:#06x}")
    require(pe.machine == 0x8664, "machine is not x86-64")
    dump = objdump("-p", path)
    require(re.search(r"file format pei-x86-64", dump), "objdump does not see pei-x86-64")
    magic = header_field(dump, "Magic")
    print(f"magic {magic:04x}")
    require(magic == 0x20B, "not PE32+")


def check_subsystem(path):
    subsystem = header_field(objdump("-p", path), "Subsystem")
    print(f"subsystem {subsystem}")
    require(subsystem == 3, "not the console subsystem (3)")


def check_os_version(path, version):
    """The oldest Windows the header declares, as the OS version and as the subsystem version."""
    dump = objdump("-p", path)
    declared = {
        "OS version": f"{header_field(dump, 'MajorOSystemVersion')}.{header_field(dump, 'MinorOSystemVersion')}",
        "subsystem version": f"{header_field(dump, 'MajorSubsystemVersion')}."
        f"{header_field(dump, 'MinorSubsystemVersion')}",
    }
    for name, value in declared.items():
        print(f"{name} {value}")
        require(value == version, f"{name} {value}, not {version}")


def check_imports(path):
    dlls = re.findall(r"^\s*DLL Name:\s*(\S+)", objdump("-p", path), re.M)
    print("imports from " + ", ".join(dlls))
    require(dlls, "no import found at all")
    extra = sorted({dll for dll in dlls if dll.lower() not in ALLOWED_DLLS})
    require(not extra, "imports from " + ", ".join(extra))


def check_dll_characteristics(path):
    flags = header_field(objdump("-p", path), "DllCharacteristics")
    print(f"DllCharacteristics {flags:#06x}")
    for bit, name in ((0x40, "DYNAMIC_BASE"), (0x20, "HIGH_ENTROPY_VA"), (0x100, "NX_COMPAT")):
        require(flags & bit, f"{name} ({bit:#x}) is not set")


def check_sections(path):
    bad = []
    for name, _, _, _, flags in Pe(path).sections:
        writable, executable = flags & 0x80000000, flags & 0x20000000
        print(f"{name:8} {flags:#010x}{' W' if writable else ''}{' X' if executable else ''}")
        if writable and executable:
            bad.append(name)
    require(not bad, "writable and executable: " + ", ".join(bad))


def check_manifest(path):
    types = Pe(path).resources()
    print("resource types: " + ", ".join("named" if t is None else str(t) for t in types))
    require(RT_MANIFEST not in types, "has an RT_MANIFEST resource")


def check_version(path, version):
    bodies = Pe(path).resources().get(RT_VERSION, [])
    require(len(bodies) == 1, f"{len(bodies)} version resources, not one")
    file_version, product_version, strings = version_info(bodies[0])
    print(f"fixed file version {file_version}, product version {product_version}")
    for name, value in sorted(strings.items()):
        print(f"{name}: {value}")
    name = os.path.basename(path)
    require(name in VERSION_STRINGS, f"no version strings known for {name}")
    description, internal_name = VERSION_STRINGS[name]
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "FileDescription": description,
        "OriginalFilename": name,
        "ProductName": "ics-repair",
        "InternalName": internal_name,
    }
    require(file_version == version, f"fixed file version {file_version}, not {version}")
    require(product_version == version, f"fixed product version {product_version}, not {version}")
    for name, value in expected.items():
        require(strings.get(name) == value, f"{name} is {strings.get(name)!r}, not {value!r}")


def check_paths(path, *directories):
    data = Pe(path).data
    for directory in directories:
        for encoding in ("utf-8", "utf-16-le"):
            require(directory.encode(encoding) not in data, f"{directory} ({encoding}) is in the binary")
    print("none of " + ", ".join(directories) + " is in the binary")


def check_size(path):
    size = len(Pe(path).data)
    name = os.path.basename(path)
    print(f"{name} size: {size} bytes")
    require(name in SIZE_LIMITS, f"no size limit known for {name}")
    require(size <= SIZE_LIMITS[name], f"above {SIZE_LIMITS[name]} bytes")


def map_address(text, symbol):
    """The address the linker map gives a symbol, as hex digits without leading zeros."""
    match = re.search(rf"^\s+0x0*([0-9a-f]+)\s+{re.escape(symbol)}$", text, re.M)
    require(match is not None, f"the map gives no address for {symbol}")
    return match.group(1)


def check_stack_protector(path, map_path):
    """The linker map (written with the exe) says who references the guard; the code must call it. The guard
    and its failure are the start-up's own (src/common/StackGuard.cpp): no member of the compiler's guard
    library, whose set-up opens a CryptoAPI provider, is linked."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    require("Cross Reference Table" in text, "the map has no cross reference table")
    cref = text.split("Cross Reference Table", 1)[1]
    for symbol in ("__stack_chk_fail", "__stack_chk_guard"):
        match = re.search(rf"^{symbol}\s+(\S+)\n", cref, re.M)
        require(match is not None, f"{symbol} is not linked in")
        print(f"{symbol} from {match.group(1)}")
        require("StackGuard.cpp" in match.group(1), f"{symbol} does not come from the start-up's own guard")
    ssp = sorted({member for archive, member in linked_members(text) if "libssp" in archive.rsplit("/", 1)[-1]})
    require(not ssp, "the guard library is linked: " + ", ".join(ssp))
    match = re.search(r"^__stack_chk_guard\s+\S+\n((?:\s{20,}\S+\n)*)", cref, re.M)
    users = match.group(1).split()
    print(f"__stack_chk_guard used by {len(users)} objects")
    name = os.path.basename(path)
    require(name in PROTECTED_OBJECTS, f"no protected objects known for {name}")
    library, target = PROTECTED_OBJECTS[name]
    require(any(library in user for user in users), f"no object of {library.rstrip('(')} is protected")
    require(any(target in user for user in users), f"no object of {target} itself is protected")
    target = map_address(text, "__stack_chk_fail")
    disassembly = objdump("-d", "--no-show-raw-insn", path)
    calls = len(re.findall(rf"\bcall\s+(?:0x)?0*{target}\b", disassembly))
    print(f"{calls} calls of __stack_chk_fail at 0x{target} in the code")
    require(calls > 0, "the code never calls __stack_chk_fail")


def check_entry(path, map_path):
    """The process starts at the start-up's own entry, which seeds the guard before the C run time runs."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    dump = objdump("-p", path)
    entry = header_field(dump, "AddressOfEntryPoint") + header_field(dump, "ImageBase")
    expected = int(map_address(text, "ics_Start"), 16)
    print(f"entry point {entry:#x}, ics_Start at {expected:#x}")
    require(entry == expected, "the entry point is not ics_Start")


def linked_members(map_text):
    """The archive members the linker took in: the map's first section, one "archive(member)" per entry."""
    section = map_text.split("\n\n", 2)[1] if map_text.startswith("Archive member included") else ""
    return re.findall(r"^(\S+\.a)\((\S+)\)$", section, re.M)


def check_no_winpthreads(path, map_path):
    """The tool is single-threaded: no thread library may be linked, by the map nor by its strings."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        members = linked_members(file.read())
    require(members, "the map names no archive member at all")
    threads = sorted({f"{archive.rsplit('/', 1)[-1]}({member})" for archive, member in members
                      if "pthread" in archive.rsplit("/", 1)[-1] or "winpthread" in member})
    print(f"{len(members)} archive members linked, {len(threads)} of a thread library")
    require(not threads, "thread library linked: " + ", ".join(threads))
    data = Pe(path).data.lower()
    for text in (b"winpthread", b"pthread_"):
        require(text not in data, f"{text.decode()} is in the binary")
    print("no winpthreads text in the binary")


def check_no_random_runtime(path, map_path):
    """Neither the guard library, whose set-up opens a CryptoAPI provider, nor the C++ library's random device
    and the C run time's rand_s that its throw helpers' object brings along is linked (src/common/StdThrows.cpp)."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        members = linked_members(file.read())
    require(members, "the map names no archive member at all")
    unwanted = sorted(f"{archive.rsplit('/', 1)[-1]}({member})" for archive, member in members
                      if "libssp" in archive.rsplit("/", 1)[-1] or member in ("random.o", "functexcept.o")
                      or member.endswith("rand_s.o"))
    print(f"{len(members)} archive members linked in {os.path.basename(path)}; unwanted: {len(unwanted)}")
    require(not unwanted, "linked: " + ", ".join(unwanted))


CHECKS = {
    "format": check_format,
    "subsystem": check_subsystem,
    "os-version": check_os_version,
    "imports": check_imports,
    "dll-characteristics": check_dll_characteristics,
    "sections": check_sections,
    "manifest": check_manifest,
    "version": check_version,
    "paths": check_paths,
    "size": check_size,
    "stack-protector": check_stack_protector,
    "entry": check_entry,
    "no-winpthreads": check_no_winpthreads,
    "no-random-runtime": check_no_random_runtime,
}


def main(argv):
    if len(argv) < 3 or argv[1] not in CHECKS:
        print(__doc__.strip() + "\nChecks: " + ", ".join(CHECKS), file=sys.stderr)
        return 2
    try:
        CHECKS[argv[1]](*argv[2:])
    except (Failure, OSError, subprocess.CalledProcessError, struct.error) as error:
        print(f"FAIL {argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
