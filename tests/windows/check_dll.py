#!/usr/bin/env python3
"""Reads a built brindlex.dll and checks what a Windows host and its loader
see in it: the machine, the hardening flags, the export table, the DLLs it
imports, the version resource and the manifest, and that it carries no link
time. Each PROGRAM shipped beside it is checked too: a console program of
the same machine and flags that imports brindlex.dll and otherwise only
what the DLL may import.

    check_dll.py x86|x64 DLL VERSION [PROGRAM...]
    e.g. check_dll.py x86 bin/brindlex.dll 1.0.5.2 bin/brindlex-dump.exe

The files are read with pefile (Debian's python3-pefile).
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

# DllCharacteristics every shipped file must have.
HIGH_ENTROPY_VA = 0x0020  # may be placed anywhere in a 64-bit address space
DYNAMIC_BASE = 0x0040     # relocatable: placed at a random address
NX_COMPAT = 0x0100        # runs with non-executable data
NO_SEH = 0x0400           # registers no structured exception handler
# Per machine: (IMAGE_FILE_MACHINE_*, optional header magic, flags).
MACHINES = {
    "x86": (0x014C, 0x010B, DYNAMIC_BASE | NX_COMPAT | NO_SEH),
    "x64": (0x8664, 0x020B, DYNAMIC_BASE | NX_COMPAT | HIGH_ENTROPY_VA),
}
FLAG_NAMES = {HIGH_ENTROPY_VA: "HIGH_ENTROPY_VA", DYNAMIC_BASE: "DYNAMIC_BASE",
              NX_COMPAT: "NX_COMPAT", NO_SEH: "NO_SEH"}
IMAGE_SUBSYSTEM_WINDOWS_CUI = 3
RT_VERSION, RT_MANIFEST = 16, 24
LANG_EN_US = 0x0409
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VFT_DLL = 2

EXPECTED_EXPORTS = {
    "VyrGetTagData": 1,
    "VyrGetTagDataSize": 2,
    "VyrReleaseTagData": 3,
    "VyrTagParse": 4,
    "VyrbrindlexVer": 5,
}
# The DLLs every Windows has: the kernel's, the C runtime it is built on,
# and ADVAPI32, whose random numbers seed the stack canaries' guard.
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll"}
COPYRIGHT = "Copyright (c) 2026 the brindlex developers. MIT licence."

DIRECTORIES = [pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_" + name]
               for name in ("EXPORT", "IMPORT", "RESOURCE", "DELAY_IMPORT")]


def load(path):
    image = pefile.PE(path, fast_load=True)
    image.parse_data_directories(directories=DIRECTORIES)
    return image


class Checks:
    def __init__(self, path):
        self.path = path
        self.failures = []

    def equal(self, what, actual, expected):
        if actual != expected:
            self.failures.append("%s: %s: %r, expected %r" % (self.path, what, actual, expected))

    def true(self, what, condition):
        if not condition:
            self.failures.append("%s: %s" % (self.path, what))


def flag_names(flags):
    return sorted(name for flag, name in FLAG_NAMES.items() if flags & flag)


def check_machine(checks, image, machine, is_dll):
    """The machine, the hardening flags and the absent link time; answers
    the names of the flags the image has."""
    number, magic, flags = MACHINES[machine]
    checks.equal("machine", hex(image.FILE_HEADER.Machine), hex(number))
    checks.equal("optional header magic", hex(image.OPTIONAL_HEADER.Magic), hex(magic))
    checks.equal("marked as a DLL", image.is_dll(), is_dll)
    present = image.OPTIONAL_HEADER.DllCharacteristics
    checks.equal("hardening flags missing", flag_names(flags & ~present), [])
    # Two builds of one commit must give the same bytes.
    checks.equal("link time in the file header", image.FILE_HEADER.TimeDateStamp, 0)
    return flag_names(present)


def check_imports(checks, image, allowed, required=()):
    """The names of the DLLs the image imports, checked against allowed."""
    imported = [entry.dll.decode("ascii") for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])]
    lowered = {name.lower() for name in imported}
    checks.true("imports %s; only %s allowed" % (imported, sorted(allowed)),
                imported and lowered <= allowed)
    for name in required:
        checks.true("does not import %s" % name, name in lowered)
    delay = image.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]]
    checks.equal("delay-loaded imports", delay.VirtualAddress, 0)
    return imported


def check_exports(checks, image):
    """{name: ordinal} of the export table, once checked."""
    directory = getattr(image, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is None:
        checks.true("no export table", False)
        return {}
    table = directory.struct
    checks.equal("export table's DLL name", directory.name, b"brindlex.dll")
    checks.equal("link time in the export table", table.TimeDateStamp, 0)
    by_name = {symbol.name.decode("ascii"): symbol.ordinal
               for symbol in directory.symbols if symbol.name is not None}
    checks.equal("exports by name and ordinal", by_name, EXPECTED_EXPORTS)
    checks.equal("exported functions, with or without a name",
                 table.NumberOfFunctions, len(EXPECTED_EXPORTS))
    # The loader finds a name by binary search: the table must be sorted.
    names = [image.get_string_at_rva(image.get_dword_at_rva(table.AddressOfNames + 4 * i))
             for i in range(table.NumberOfNames)]
    checks.equal("export name table order", names, sorted(names))
    checks.equal("forwarded exports",
                 [symbol.name for symbol in directory.symbols if symbol.forwarder], [])
    addresses = [image.get_dword_at_rva(table.AddressOfFunctions + 4 * i)
                 for i in range(table.NumberOfFunctions)]
    checks.true("an export without code", all(addresses))
    checks.equal("distinct export addresses", len(set(addresses)), len(addresses))
    return by_name


def resources(image):
    """{(type, name, language): bytes}; a named entry keys by its name."""
    found = {}

    def key(entry):
        return entry.id if entry.id is not None else str(entry.name)

    root = getattr(image, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in root.entries if root else []:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found[(key(kind), key(name), key(language))] = image.get_data(
                    data.OffsetToData, data.Size)
    return found


def check_version(checks, image, version):
    numbers = [int(part) for part in version.split(".")]
    most = numbers[0] << 16 | numbers[1]
    least = numbers[2] << 16 | numbers[3]
    checks.equal("version resource roots", len(getattr(image, "VS_VERSIONINFO", [])), 1)
    if not hasattr(image, "VS_FIXEDFILEINFO"):
        checks.true("no VS_FIXEDFILEINFO", False)
        return
    checks.equal("version resource key", image.VS_VERSIONINFO[0].Key, b"VS_VERSION_INFO")
    fixed = image.VS_FIXEDFILEINFO[0]
    checks.equal("VS_FIXEDFILEINFO signature", fixed.Signature, VS_FIXEDFILEINFO_SIGNATURE)
    checks.equal("fixed FileVersion", (fixed.FileVersionMS, fixed.FileVersionLS), (most, least))
    checks.equal("fixed ProductVersion", (fixed.ProductVersionMS, fixed.ProductVersionLS),
                 (most, least))
    checks.equal("fixed FileType", fixed.FileType, VFT_DLL)
    checks.equal("fixed FileFlags", fixed.FileFlags, 0)

    blocks = {block.Key: block for block in image.FileInfo[0]}
    checks.equal("version resource blocks", sorted(blocks), [b"StringFileInfo", b"VarFileInfo"])
    tables = getattr(blocks.get(b"StringFileInfo"), "StringTable", [])
    checks.equal("string tables", [table.LangID.lower() for table in tables], [b"040904b0"])
    strings = {key.decode(): value.decode() for table in tables[:1]
               for key, value in table.entries.items()}
    checks.equal("version strings", strings, {
        "FileDescription": "Monitor Profile Tag Parser Dynamic Link Library",
        "FileVersion": version,
        "InternalName": "brindlex",
        "LegalCopyright": COPYRIGHT,
        "OriginalFilename": "brindlex.dll",
        "ProductName": "brindlex Dynamic Link Library",
        "ProductVersion": version,
    })
    # One language and code page pair: four bytes of value.
    variables = getattr(blocks.get(b"VarFileInfo"), "Var", [])
    checks.equal("VarFileInfo", [(var.entry, var.ValueLength) for var in variables],
                 [({b"Translation": "0x0409 0x04b0"}, 4)])


def check_manifest(checks, data):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        checks.true("manifest is not XML: %s" % error, False)
        return
    checks.equal("manifest root", root.tag, "{urn:schemas-microsoft-com:asm.v1}assembly")
    levels = [element for element in root.iter()
              if element.tag.endswith("}requestedExecutionLevel")]
    checks.equal("requestedExecutionLevel elements", len(levels), 1)
    for element in levels:
        checks.equal("execution level", element.get("level"), "asInvoker")
        checks.equal("uiAccess", element.get("uiAccess"), "false")


def check_dll(checks, path, machine, version):
    image = load(path)
    flags = check_machine(checks, image, machine, is_dll=True)
    by_name = check_exports(checks, image)
    imported = check_imports(checks, image, ALLOWED_IMPORTS)

    found = resources(image)
    version_keys = [key for key in found if key[0] == RT_VERSION]
    manifest_keys = [key for key in found if key[0] == RT_MANIFEST]
    checks.equal("version resources", version_keys, [(RT_VERSION, 1, LANG_EN_US)])
    checks.equal("manifest resources", manifest_keys, [(RT_MANIFEST, 2, LANG_EN_US)])
    check_version(checks, image, version)
    if (RT_MANIFEST, 2, LANG_EN_US) in found:
        check_manifest(checks, found[(RT_MANIFEST, 2, LANG_EN_US)])
    return "%s: %s DLL; %s; exports %s; imports %s; version %s; manifest asInvoker" % (
        path, machine, " ".join(flags),
        ", ".join("%s@%d" % item for item in sorted(by_name.items(), key=lambda x: x[1])),
        ", ".join(imported), version)


def check_program(checks, path, machine):
    image = load(path)
    flags = check_machine(checks, image, machine, is_dll=False)
    checks.equal("subsystem", image.OPTIONAL_HEADER.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI)
    imported = check_imports(checks, image, ALLOWED_IMPORTS | {"brindlex.dll"}, ["brindlex.dll"])
    return "%s: %s console program; %s; imports %s" % (
        path, machine, " ".join(flags), ", ".join(imported))


def run(check, path, *arguments):
    """(report or None, failures) of check(checks, path, *arguments)."""
    checks = Checks(path)
    report = None
    try:
        report = check(checks, path, *arguments)
    except pefile.PEFormatError as error:
        checks.true("not a PE file: %s" % error, False)
    return report, checks.failures


def main(argv):
    if len(argv) < 4 or argv[1] not in MACHINES:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    machine, dll, version, programs = argv[1], argv[2], argv[3], argv[4:]
    results = [run(check_dll, dll, machine, version)] + [
        run(check_program, path, machine) for path in programs]
    failures = [failure for _, found in results for failure in found]
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    print("\n".join(report for report, _ in results))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
