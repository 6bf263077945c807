#!/usr/bin/env python3
"""Reads a built brindlex.dll and checks what a Windows host and its loader
see in it: the machine, the export table, the DLLs it imports, the version
resource and the manifest.

    check_dll.py DLL VERSION      e.g. check_dll.py bin/brindlex.dll 1.0.5.2

Standard library only: the reader below walks the PE headers itself.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

IMAGE_FILE_MACHINE_I386 = 0x014C
IMAGE_FILE_DLL = 0x2000
PE32_MAGIC = 0x010B
EXPORT_DIR, IMPORT_DIR, RESOURCE_DIR, DELAY_IMPORT_DIR = 0, 1, 2, 13
RT_VERSION, RT_MANIFEST = 16, 24
LANG_EN_US = 0x0409
CODE_PAGE_UNICODE = 1200
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VFT_DLL = 2

EXPECTED_EXPORTS = {
    "VyrGetTagData": 1,
    "VyrGetTagDataSize": 2,
    "VyrReleaseTagData": 3,
    "VyrTagParse": 4,
    "VyrbrindlexVer": 5,
}
# The DLLs every Windows has: the kernel's and the C runtime it is built on.
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll"}


class Image:
    """A PE image as its file: headers, sections and RVA look-ups."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        (self.magic,) = struct.unpack_from("<H", data, optional)
        if self.magic != PE32_MAGIC:
            raise ValueError("not a PE32 image: magic %#x" % self.magic)
        (count,) = struct.unpack_from("<I", data, optional + 92)
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            _, vsize, vaddr, raw_size, raw_pointer = struct.unpack_from(
                "<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, raw_size), raw_pointer))

    def offset(self, rva):
        for vaddr, size, raw_pointer in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw_pointer + rva - vaddr
        raise ValueError("RVA %#x is in no section" % rva)

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def bytes_at(self, rva, size):
        start = self.offset(rva)
        return self.data[start:start + size]


def exports(image):
    """(DLL name, {name: ordinal}, number of functions, their RVAs)."""
    rva, size = image.directory(EXPORT_DIR)
    if rva == 0:
        return None, {}, 0, []
    fields = struct.unpack_from("<IIHHIIIIIII", image.data, image.offset(rva))
    name_rva, base, functions, names = fields[4], fields[5], fields[6], fields[7]
    address_table, name_table, ordinal_table = fields[8], fields[9], fields[10]
    by_name = {}
    for i in range(names):
        name = image.c_string(image.u32(name_table + 4 * i))
        by_name[name] = base + image.u16(ordinal_table + 2 * i)
    # The loader finds a name by binary search: the table must be sorted.
    if list(by_name) != sorted(by_name, key=lambda n: n.encode("ascii")):
        raise ValueError("export names out of order: %s" % list(by_name))
    addresses = [image.u32(address_table + 4 * i) for i in range(functions)]
    forwarded = [a for a in addresses if rva <= a < rva + size]
    if forwarded:
        raise ValueError("forwarded exports: %s" % forwarded)
    return image.c_string(name_rva), by_name, functions, addresses


def imports(image):
    rva, _ = image.directory(IMPORT_DIR)
    names = []
    while rva:
        descriptor = struct.unpack_from("<IIIII", image.data, image.offset(rva))
        if not any(descriptor):
            break
        names.append(image.c_string(descriptor[3]))
        rva += 20
    return names


def resources(image):
    """{(type, name, language): bytes}, for resources named by number."""
    root, _ = image.directory(RESOURCE_DIR)
    found = {}

    def walk(directory, path):
        named, numbered = struct.unpack_from("<HH", image.data, image.offset(root + directory + 12))
        for i in range(named + numbered):
            key, target = struct.unpack_from(
                "<II", image.data, image.offset(root + directory + 16 + 8 * i))
            ident = ("name@%#x" % (key & 0x7FFFFFFF)) if key & 0x80000000 else key
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, path + (ident,))
            else:
                data_rva, size, _, _ = struct.unpack_from(
                    "<IIII", image.data, image.offset(root + target))
                found[path + (ident,)] = image.bytes_at(data_rva, size)

    if root:
        walk(0, ())
    return found


def version_blocks(data, start=0, end=None):
    """The VS_VERSIONINFO tree: [(key, value bytes, value type, children)]."""
    end = len(data) if end is None else end
    blocks = []
    while start + 6 <= end:
        length, value_length, value_type = struct.unpack_from("<HHH", data, start)
        if length == 0:
            break
        key_end = start + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[start + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if value_type == 1 else value_length
        value = data[value_start:value_start + value_bytes]
        children_start = (value_start + value_bytes + 3) & ~3
        children = version_blocks(data, children_start, start + length)
        blocks.append((key, value, value_type, children))
        start = (start + length + 3) & ~3
    return blocks


def text(value):
    return value.decode("utf-16-le").rstrip("\0")


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, actual, expected):
        if actual != expected:
            self.failures.append("%s: %r, expected %r" % (what, actual, expected))

    def true(self, what, condition):
        if not condition:
            self.failures.append(what)


def check_version(checks, data, version):
    numbers = [int(part) for part in version.split(".")]
    most = numbers[0] << 16 | numbers[1]
    least = numbers[2] << 16 | numbers[3]
    (root_key, fixed, _, children), = version_blocks(data)
    checks.equal("version resource key", root_key, "VS_VERSION_INFO")
    (signature, _, file_ms, file_ls, product_ms, product_ls, _, flags, _, file_type,
     _, _, _) = struct.unpack("<13I", fixed)
    checks.equal("VS_FIXEDFILEINFO signature", signature, VS_FIXEDFILEINFO_SIGNATURE)
    checks.equal("fixed FileVersion", (file_ms, file_ls), (most, least))
    checks.equal("fixed ProductVersion", (product_ms, product_ls), (most, least))
    checks.equal("fixed FileType", file_type, VFT_DLL)
    checks.equal("fixed FileFlags", flags, 0)

    by_key = {key: (value, kids) for key, value, _, kids in children}
    checks.equal("version resource blocks", sorted(by_key), ["StringFileInfo", "VarFileInfo"])
    tables = by_key.get("StringFileInfo", (b"", []))[1]
    checks.equal("string tables", [key.lower() for key, _, _, _ in tables], ["040904b0"])
    strings = {key: text(value) for table in tables[:1] for key, value, _, _ in table[3]}
    checks.equal("version strings", strings, {
        "FileDescription": "Monitor Profile Tag Parser Dynamic Link Library",
        "FileVersion": version,
        "InternalName": "brindlex",
        "OriginalFilename": "brindlex.dll",
        "ProductName": "brindlex Dynamic Link Library",
        "ProductVersion": version,
    })
    variables = {key: value for key, value, _, _ in by_key.get("VarFileInfo", (b"", []))[1]}
    translation = variables.get("Translation", b"")
    checks.equal("Translation", [struct.unpack_from("<HH", translation, i)
                                 for i in range(0, len(translation), 4)],
                 [(LANG_EN_US, CODE_PAGE_UNICODE)])


def check_manifest(checks, data):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        checks.failures.append("manifest is not XML: %s" % error)
        return
    checks.equal("manifest root", root.tag, "{urn:schemas-microsoft-com:asm.v1}assembly")
    levels = [element for element in root.iter()
              if element.tag.endswith("}requestedExecutionLevel")]
    checks.equal("requestedExecutionLevel elements", len(levels), 1)
    for element in levels:
        checks.equal("execution level", element.get("level"), "asInvoker")
        checks.equal("uiAccess", element.get("uiAccess"), "false")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    path, version = argv[1], argv[2]
    with open(path, "rb") as dll:
        image = Image(dll.read())
    checks = Checks()

    checks.equal("machine", hex(image.machine), hex(IMAGE_FILE_MACHINE_I386))
    checks.true("not marked as a DLL", image.characteristics & IMAGE_FILE_DLL)

    dll_name, by_name, functions, addresses = exports(image)
    checks.equal("export table's DLL name", dll_name, "brindlex.dll")
    checks.equal("exports by name and ordinal", by_name, EXPECTED_EXPORTS)
    checks.equal("exported functions, with or without a name", functions, len(EXPECTED_EXPORTS))
    checks.true("an export without code", all(addresses))
    checks.equal("distinct export addresses", len(set(addresses)), len(addresses))

    imported = imports(image)
    checks.true("imports %s; only %s allowed" % (imported, sorted(ALLOWED_IMPORTS)),
                {name.lower() for name in imported} <= ALLOWED_IMPORTS and imported)
    checks.equal("delay-loaded imports", image.directory(DELAY_IMPORT_DIR)[0], 0)

    found = resources(image)
    version_keys = [key for key in found if key[0] == RT_VERSION]
    manifest_keys = [key for key in found if key[0] == RT_MANIFEST]
    checks.equal("version resources", version_keys, [(RT_VERSION, 1, LANG_EN_US)])
    checks.equal("manifest resources", manifest_keys, [(RT_MANIFEST, 2, LANG_EN_US)])
    if (RT_VERSION, 1, LANG_EN_US) in found:
        check_version(checks, found[(RT_VERSION, 1, LANG_EN_US)], version)
    if (RT_MANIFEST, 2, LANG_EN_US) in found:
        check_manifest(checks, found[(RT_MANIFEST, 2, LANG_EN_US)])

    for failure in checks.failures:
        print("%s: %s" % (path, failure), file=sys.stderr)
    if checks.failures:
        return 1
    print("%s: i386 DLL; exports %s; imports %s; version %s; manifest asInvoker"
          % (path, ", ".join("%s@%d" % item for item in sorted(by_name.items(), key=lambda x: x[1])),
             ", ".join(imported), version))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
