#!/usr/bin/env python3
"""Checks of the Windows Installer package, read back with msitools (msiinfo, msiextract).

  msi_check.py tables MSI WXS VERSION                 the tables: 64-bit, per machine, the version and the
                                                       codes, the files, the event source, the upgrade rules
  msi_check.py versions SOURCE_DIR UNPACKED_ZIP ZIP MSI SUMS   the one version in every place it shows
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RELEASE = os.path.join(HERE, "..", "..", "scripts", "release")
EVENT_KEY = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ics-repair"
EXECUTABLES = ["ics-repair.exe", "ics-repair-run.exe", "ics-repair-fleet.exe"]
INSTALLED = [*EXECUTABLES, "THIRD-PARTY-NOTICES.txt", "ics-repair-task.xml", "ics-repair-daily-task.xml"]
COMPONENT_64BIT = 0x100
UPGRADE_ONLY_DETECT = 0x2


def require(condition, message):
    if not condition:
        sys.exit(f"FAIL: {message}")


def table(msi, name):
    """The rows of one table as dicts, from msiinfo's export (names, types, key, then the rows)."""
    lines = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True,
                           check=True).stdout.replace("\r", "").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def summary(msi):
    text = subprocess.run(["msiinfo", "suminfo", msi], capture_output=True, text=True, check=True).stdout
    return dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)


def code(kind, wxs, *args):
    return subprocess.run([sys.executable, os.path.join(RELEASE, "msi_codes.py"), kind, wxs, *args],
                          capture_output=True, text=True, check=True).stdout.strip()


def extract(msi, target):
    subprocess.run(["msiextract", "-C", target, msi], capture_output=True, check=True)
    return os.path.join(target, "ics-repair")


def check_tables(msi, wxs, version):
    properties = {row["Property"]: row["Value"] for row in table(msi, "Property")}
    require(properties.get("ProductVersion") == version, f"ProductVersion {properties.get('ProductVersion')}")
    require(properties.get("ProductCode") == code("product", wxs, version), "the product code is not the derived one")
    require(properties.get("UpgradeCode") == code("upgrade", wxs), "the upgrade code is not the source's")
    require(properties.get("ALLUSERS") == "1", "not a per-machine package (ALLUSERS)")
    require((properties.get("ProductName"), properties.get("Manufacturer")) == ("ics-repair", "ics-repair"),
            "name or publisher")
    info = summary(msi)
    require(info["Template"] == "x64;1033", f"platform and language {info['Template']}")
    require(info["Subject"] == f"ics-repair {version}", f"summary subject {info['Subject']}")
    require(info["Version"] == "200 (c8)", f"the package needs Windows Installer {info['Version']}, not 2.0")
    require(info["Created"] == info["Last saved"] == "Tue Jan  1 00:00:00 1980", "the summary's times are not fixed")
    with tempfile.TemporaryDirectory() as work:
        folder = extract(msi, work)
        files = [os.path.join(folder, name) for name in INSTALLED]
        require(sorted(os.listdir(folder)) == sorted(INSTALLED), f"the package holds {sorted(os.listdir(folder))}")
        package = code("package", wxs, version, *files)
    require(info["Revision number (UUID)"] == package, "the package code is not derived from the content")

    components = table(msi, "Component")
    require(len(components) == 7, f"{len(components)} components")
    for component in components:
        require(int(component["Attributes"]) & COMPONENT_64BIT, f"component {component['Component']} is not 64-bit")
        require(component["Directory_"] == "INSTALLDIR", f"component {component['Component']} outside the folder")
    directories = {row["Directory"]: (row["Directory_Parent"], row["DefaultDir"]) for row in table(msi, "Directory")}
    require(directories["INSTALLDIR"] == ("ProgramFiles64Folder", "ics-repair"), "not in Program Files\\ics-repair")
    require(directories["ProgramFiles64Folder"][0] == "TARGETDIR", "ProgramFiles64Folder not under TARGETDIR")
    require(sorted(row["FileName"] for row in table(msi, "File")) == sorted(INSTALLED), "the File table")

    # The Registry table, row for row (but its generated primary keys): the event source's two values, in
    # HKEY_LOCAL_MACHINE (root 2), under a key that neither begins nor ends with a backslash (RegPath's rule).
    files = {row["File"]: row["FileName"] for row in table(msi, "File")}
    wrapper = next(file for file, name in files.items() if name == "ics-repair-run.exe")
    rows = sorted((row["Root"], row["Key"], row["Name"], row["Value"], row["Component_"]) for row in table(msi, "Registry"))
    expected = sorted([("2", EVENT_KEY, "EventMessageFile", f"[#{wrapper}]", "EventSource"),
                       ("2", EVENT_KEY, "TypesSupported", "#7", "EventSource")])
    require(rows == expected, f"the Registry table holds {rows}, not {expected}")

    upgrade = table(msi, "Upgrade")
    older = [row for row in upgrade if row["VersionMax"] == version and not int(row["Attributes"]) & UPGRADE_ONLY_DETECT]
    newer = [row for row in upgrade if row["VersionMin"] == version and int(row["Attributes"]) & UPGRADE_ONLY_DETECT]
    require(len(upgrade) == 2 and older and newer, f"the Upgrade table: {upgrade}")
    require(all(row["UpgradeCode"] == properties["UpgradeCode"] for row in upgrade), "an upgrade row of another code")
    conditions = {row["Condition"] for row in table(msi, "LaunchCondition")}
    require("NOT " + newer[0]["ActionProperty"] in conditions, f"no launch condition refuses a newer version: {conditions}")
    sequence = {row["Action"]: int(row["Sequence"]) for row in table(msi, "InstallExecuteSequence")}
    require(sequence["InstallValidate"] < sequence["RemoveExistingProducts"] < sequence["InstallInitialize"],
            "the older version is not removed in the same transaction, before anything is installed")
    print(f"package {version}: product code {properties['ProductCode']}, package code {package}, "
          f"{len(components)} 64-bit components, per machine, {len(upgrade)} upgrade rules")


def pe_version(path, version):
    result = subprocess.run([sys.executable, os.path.join(HERE, "pe_check.py"), "version", path, version],
                            capture_output=True, text=True)
    require(result.returncode == 0, f"{path}: {result.stdout}{result.stderr}")


def check_versions(source_dir, unpacked, zip_path, msi, sums):
    version = open(os.path.join(source_dir, "VERSION")).read().strip()
    require(re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", version), f"VERSION is {version!r}")
    places = {"VERSION": version}
    places["zip name"] = re.fullmatch(r"ics-repair-(.*)-win64\.zip", os.path.basename(zip_path)).group(1)
    places["package name"] = re.fullmatch(r"ics-repair-(.*)-x64\.msi", os.path.basename(msi)).group(1)
    places["sums name"] = re.fullmatch(r"ics-repair-(.*)-SHA256SUMS", os.path.basename(sums)).group(1)
    listed = [line.split("  ", 1)[1] for line in open(sums).read().splitlines()]
    require(listed == [os.path.basename(zip_path), os.path.basename(msi)], f"the sums list {listed}")
    bom = json.load(open(os.path.join(unpacked, "ics-repair.cdx.json")))
    places["bill, the tool"] = bom["metadata"]["component"]["version"]
    for component in bom["components"]:
        if component["type"] == "application":
            places[f"bill, {component['name']}"] = component["version"]
    notices = open(os.path.join(unpacked, "THIRD-PARTY-NOTICES.txt"), encoding="utf-8").readline()
    places["notices"] = notices.strip().removeprefix("Third-party notices for ics-repair ")
    places["package's ProductVersion"] = {r["Property"]: r["Value"] for r in table(msi, "Property")}["ProductVersion"]
    places["package's summary"] = summary(msi)["Subject"].removeprefix("ics-repair ")
    # The documents name this release's files (the changelog names earlier releases' too, and is left out).
    docs = sorted(name for name in os.listdir(os.path.join(source_dir, "docs")) if name.endswith(".md"))
    documents = ["README.md"] + [os.path.join("docs", name) for name in docs]
    for document in documents:
        text = open(os.path.join(source_dir, document), encoding="utf-8").read()
        for index, other in enumerate(sorted(set(re.findall(r"ics-repair-([0-9]+\.[0-9]+\.[0-9]+)-", text)))):
            places[f"{document}'s file names ({index + 1})"] = other
    require(any(place.endswith("file names (1)") for place in places), "no document names a release file")
    for place, value in places.items():
        require(value == version, f"{place} says {value}, VERSION says {version}")
    # The version resources, of the executables in the zip and of those in the package.
    with tempfile.TemporaryDirectory() as work:
        folder = extract(msi, work)
        for name in EXECUTABLES:
            for path in os.path.join(unpacked, name), os.path.join(folder, name):
                pe_version(path, version + ".0")
            require(open(os.path.join(unpacked, name), "rb").read() == open(os.path.join(folder, name), "rb").read(),
                    f"the package's {name} is not the zip's")
        require(open(os.path.join(unpacked, "THIRD-PARTY-NOTICES.txt"), "rb").read() ==
                open(os.path.join(folder, "THIRD-PARTY-NOTICES.txt"), "rb").read(), "the package's notices are not the zip's")
    print(f"version {version} in every place: {', '.join(places)}, and the version resources of the executables "
          "in the zip and in the package (file and product version); the package holds the zip's executables")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "tables":
        check_tables(*sys.argv[2:])
    elif len(sys.argv) == 7 and sys.argv[1] == "versions":
        check_versions(*sys.argv[2:])
    else:
        sys.exit(__doc__)
