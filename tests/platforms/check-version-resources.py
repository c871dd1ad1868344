#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The version Windows shows in a file's properties, read back from each
# Windows binary given: the strings (company, product, description, file and
# product version) and the fixed file version, as the build states them.
#   check-version-resources.py COMPANY PRODUCT VERSION DESCRIPTION FILE...
import sys

import pefile

company, product, version, description, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
expected = {"CompanyName": company, "ProductName": product, "FileDescription": description,
            "FileVersion": version, "ProductVersion": version}
failed = False

for path in files:
    pe = pefile.PE(path)
    strings = {}

    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})

    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    numbers = ".".join(str(n) for n in (fixed[0].FileVersionMS >> 16, fixed[0].FileVersionMS & 0xffff,
                                        fixed[0].FileVersionLS >> 16)) if fixed else None

    wrong = [f"{key} is {strings.get(key)!r}, not {value!r}" for key, value in expected.items() if strings.get(key) != value]
    if numbers != version:
        wrong.append(f"the fixed file version is {numbers}, not {version}")

    for problem in wrong:
        print(f"{path}: {problem}")
    if not wrong:
        print(f"{path}: {strings}")
    failed = failed or bool(wrong)

sys.exit(1 if failed else 0)
