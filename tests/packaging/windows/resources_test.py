#!/usr/bin/python3
"""Reads a built program's resources: the version (strings, numbers, translation), the icon
group (the six PNG images of icons/icon.ico in their order) and the manifest; and its subsystem:
a console program, or a GUI program that opens no console window. The names come from
src/core/identity.hpp and the version from project(VERSION), where each is written.

usage: resources_test.py PROGRAM.exe icons/icon.ico src/core/identity.hpp VERSION console|gui"""
import re
import struct
import sys
import unittest

import pefile

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
LANG_NEUTRAL = 0
UNICODE_CODE_PAGE = 1200
ICON_SIZES = [32, 16, 24, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
SUBSYSTEMS = {"gui": 2, "console": 3}  # IMAGE_SUBSYSTEM_WINDOWS_GUI, IMAGE_SUBSYSTEM_WINDOWS_CUI


def product_name(header_path):
    with open(header_path, encoding="utf-8") as header:
        return re.search(r'PRODUCT_NAME = "([^"]*)"', header.read()).group(1)


def ico_images(path):
    with open(path, "rb") as icon:
        data = icon.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    images = []
    for i in range(count):
        width, height, _, _, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return images


class Resources(unittest.TestCase):
    program = icon_file = identity_header = version = subsystem = None

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(cls.program)
        cls.entries = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    cls.entries.setdefault(kind.id, []).append((name.id, language))
        cls.product = product_name(cls.identity_header)

    def data(self, language):
        entry = language.data.struct
        return self.pe.get_data(entry.OffsetToData, entry.Size)

    def test_subsystem(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, SUBSYSTEMS[self.subsystem])

    def test_every_resource_is_language_neutral(self):
        for kind, resources in self.entries.items():
            for _, language in resources:
                self.assertEqual(language.id, LANG_NEUTRAL, f"resource type {kind}")

    def test_version_strings_numbers_and_translation(self):
        self.assertEqual(len(self.entries[RT_VERSION]), 1)
        version = self.version
        numbers = [int(part) for part in version.split(".")] + [0]
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        for high, low in ((fixed.FileVersionMS, fixed.FileVersionLS),
                          (fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual([high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF], numbers)
        self.assertEqual(fixed.FileType, 1)  # VFT_APP

        tables = [table for info in self.pe.FileInfo[0] if info.Key == b"StringFileInfo"
                  for table in info.StringTable]
        self.assertEqual(len(tables), 1)
        self.assertEqual(tables[0].LangID, b"000004b0")
        strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()}
        product = self.product
        self.assertEqual(strings["ProductName"], product)
        self.assertEqual(strings["FileDescription"], product)
        self.assertEqual(strings["FileVersion"], version)
        self.assertEqual(strings["ProductVersion"], version)
        self.assertTrue(strings["CompanyName"])

        translations = [pair for info in self.pe.FileInfo[0] if info.Key == b"VarFileInfo"
                        for var in info.Var for pair in var.entry.values()]
        self.assertEqual([tuple(int(part, 16) for part in pair.split()) for pair in translations],
                         [(LANG_NEUTRAL, UNICODE_CODE_PAGE)])

    def test_one_icon_group_with_the_six_png_images_in_order(self):
        groups = self.entries[RT_GROUP_ICON]
        self.assertEqual(len(groups), 1)
        group = self.data(groups[0][1])
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((kind, count), (1, len(ICON_SIZES)))
        icons = {name: self.data(language) for name, language in self.entries[RT_ICON]}
        source = ico_images(self.icon_file)
        self.assertEqual([width for width, _, _, _ in source], ICON_SIZES)
        for i, (width, height, bits, image) in enumerate(source):
            g_width, g_height, _, _, _, g_bits, g_size, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            self.assertEqual(((g_width or 256), (g_height or 256), g_bits), (width, height, 32))
            self.assertEqual(g_size, len(image))
            self.assertTrue(icons[icon_id].startswith(PNG_SIGNATURE))
            self.assertEqual(icons[icon_id], image, f"image {i} ({width} px)")

    def test_manifest_asks_for_common_controls_6(self):
        manifests = self.entries[RT_MANIFEST]
        self.assertEqual([name for name, _ in manifests], [1])
        text = self.data(manifests[0][1]).decode("utf-8")
        dependency = re.search(r"<dependency>.*</dependency>", text, re.S).group(0)
        self.assertIn('name="Microsoft.Windows.Common-Controls"', dependency)
        self.assertIn('version="6.0.0.0"', dependency)
        self.assertIn('publicKeyToken="6595b64144ccf1df"', dependency)


if __name__ == "__main__":
    (Resources.program, Resources.icon_file, Resources.identity_header, Resources.version,
     Resources.subsystem) = sys.argv[1:6]
    unittest.main(argv=sys.argv[:1], verbosity=2)
