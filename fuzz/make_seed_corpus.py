#!/usr/bin/env python3
"""Writes the seed corpus of both fuzz targets into fuzz/corpus/.

Each seed is a block (the samples in examples/ and the blocks whose
reading is easy to get wrong) behind the leading bytes the target expects:
  exports: [script length] [script...] block
  parser:  [widths] [script length] [script...] block
Run it again after changing the list; the files are committed.
"""
import pathlib

here = pathlib.Path(__file__).resolve().parent
examples = here.parent / "examples"

# Scripts: every operation once, each on a tag picked from the records.
# exports: operation in the low 3 bits, selector in the high 5.
SCRIPT_ALL = bytes([0x00, 0x09, 0x12, 0x1B, 0xC4, 0x05, 0x7E, 0x2F, 0xF8, 0xD0])
# parser: operation in the low 4 bits, selector in the high 4: queries,
# parses, a copy, the second parser's parse, then each change from outside
# with queries after it, and a parse to end on.
PARSER_SCRIPT_ALL = bytes([
    0x00, 0x11, 0x03, 0xA4, 0x06, 0x37,
    0x38, 0x0F, 0x19, 0x0F, 0x0A, 0x0F, 0x0A, 0x0F,  # insert, erase, extract and put back
    0x1B, 0x0F, 0x1C, 0x0F,                          # rename, node of the second parser
    0x0D, 0x0F, 0x03, 0x37, 0x1D, 0x0F, 0x03, 0x37, 0x2D, 0x0F,  # copy, move, list
    0x3D, 0x0F, 0x4D, 0x0F, 0x03, 0x37,              # swap, std::swap
    0x1E, 0x0F, 0x2E, 0x0F, 0xFF, 0x0F, 0x03,        # merge in and out, clear
])

def h(text):
    return bytes.fromhex(text)

# Blocks read with one-byte fields.
blocks = {
    "empty": b"",
    "end-only": h("FF"),
    "lone-tag": h("01"),
    "empty-value": h("0100"),
    "one-tag": h("0102AABB"),
    "value-too-long": h("0103AABB"),
    "fails-at-second": h("0102AABB0201"),
    "two-tags-and-end": h("0101AA0201BBFF"),
    "later-wins": h("0101AA0102BBCC"),
    "after-end-ignored": h("0501AAFF0701BB"),
    "lone-tag-at-end": h("0101AA02"),
    "longest-value": bytes([0x10, 0xFF]) + bytes(range(255)),
    "value-one-short": bytes([0x10, 0xFF]) + bytes(range(254)),
    "every-tag": b"".join(bytes([t, 1, t ^ 0x5A]) for t in range(255)) + h("FF"),
    "every-tag-empty": b"".join(bytes([t, 0]) for t in range(255)),
    "repeats": h("0301AA0302BBCC0300") + h("0301DD"),
    "zero-tag": h("0002ABCD00"),
}
for sample in sorted(examples.glob("*.blk")):
    blocks["example-" + sample.stem] = sample.read_bytes()

# Blocks that only mean something with other widths: (id, length, block).
PARSER_ONLY = {
    "w22-one-tag": (2, 2, h("0100" "0200" "AABB")),
    "w22-end": (2, 2, h("0100" "0100" "11" "FF00")),
    "w22-not-end": (2, 2, h("FF01" "0100" "22")),  # tag 0x1FF, not the end tag
    "w22-tail-shorter-than-tag": (2, 2, h("0100" "0100" "33" "05")),
    "w22-ends-after-element": (2, 2, h("0700" "0000")),
    "w21-length-cut": (2, 1, h("0500")),
    "w12-long-value": (1, 2, bytes([0x09, 0x00, 0x01]) + bytes(256)),
    "w12-length-cut": (1, 2, h("0900")),
    "w00": (0, 0, h("0102AABB")),
    "w13": (1, 3, h("0102AABB")),
    "w31": (3, 1, h("0102AABB")),
}

# Widths byte of the parser target: id width from bits 0-2, length width
# from bits 5-7 (the target's table: 0->1, 1->2, 6->0, 7->3).
WIDTH_CODE = {1: 0, 2: 1, 0: 6, 3: 7}

def widths_byte(id_width, length_width):
    return WIDTH_CODE[id_width] | (WIDTH_CODE[length_width] << 5)

def write(target, name, data):
    directory = here / "corpus" / target
    directory.mkdir(parents=True, exist_ok=True)
    (directory / name).write_bytes(data)

for name, block in blocks.items():
    write("exports", name, bytes([0]) + block)
    write("exports", name + "+script", bytes([len(SCRIPT_ALL)]) + SCRIPT_ALL + block)
    write("parser", name, bytes([widths_byte(1, 1), 0]) + block)
    write("parser", name + "+script",
          bytes([widths_byte(1, 1), len(PARSER_SCRIPT_ALL)]) + PARSER_SCRIPT_ALL + block)
for name, (id_width, length_width, block) in PARSER_ONLY.items():
    write("parser", name,
          bytes([widths_byte(id_width, length_width), len(PARSER_SCRIPT_ALL)]) + PARSER_SCRIPT_ALL + block)

# The largest block the exported functions take: 65535 bytes of 257-byte
# elements and a tail that runs past the end.
largest = (b"".join(bytes([t % 255, 0xFF]) + bytes([t]) * 255 for t in range(255)))[:65535]
write("exports", "largest-block", bytes([len(SCRIPT_ALL)]) + SCRIPT_ALL + largest)
