#!/usr/bin/env python3
"""Writes vesk32/_header.py from the library's header, vesk32.h.

The Python package takes everything it knows of the library's interface from the
header: the package version, the sizes and limits of the calls, and the failure
results of both result groups (each an exception class named after its macro).
The module is generated here and committed; a test checks that it is what this
script makes of the header, so the two never drift.

    generate_header_module.py [HEADER [OUTPUT]]
"""
from __future__ import annotations

import pathlib
import re
import sys

_HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_HEADER = _HERE.parent.parent / "src" / "dispatch" / "vesk32.h"
DEFAULT_OUTPUT = _HERE.parent / "vesk32" / "_header.py"

_NUMBER = re.compile(r"^#define\s+(VESK\w*)\s+\(?(-?\d+)\)?\s*(?:/\*.*)?$")
_ROW = re.compile(r'X\(\s*(VESK_\w+)\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


class HeaderError(ValueError):
    """The header does not hold what the package needs."""


def _numbers(text: str) -> dict[str, int]:
    numbers: dict[str, int] = {}
    for line in text.splitlines():
        match = _NUMBER.match(line.strip())
        if match:
            numbers[match.group(1)] = int(match.group(2))
    return numbers


def _table(text: str, macro: str) -> list[tuple[str, str]]:
    """The (NAME, sentence) rows of an X-macro table of the header."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(f"#define {macro}(X)")), None)
    if start is None:
        raise HeaderError(f"the header has no table {macro}")
    body = []
    for line in lines[start:]:
        body.append(line.rstrip().rstrip("\\"))
        if not line.rstrip().endswith("\\"):
            break
    rows = []
    for name, strings in _ROW.findall(" ".join(body)):
        rows.append((name, "".join(_STRING.findall(strings))))
    if not rows:
        raise HeaderError(f"the table {macro} has no rows")
    return rows


def class_name(macro: str) -> str:
    """VESK_FS_FULL -> VeskFsFull."""
    return "".join(part.capitalize() for part in macro.split("_"))


def generate(header_text: str) -> str:
    """The text of vesk32/_header.py for a header's text."""
    numbers = _numbers(header_text)
    try:
        version = ".".join(str(numbers[f"VESK32_VERSION_{part}"]) for part in ("MAJOR", "MINOR", "PATCH"))
    except KeyError as missing:
        raise HeaderError(f"the header does not define {missing}") from None
    groups = {"BUS_RESULTS": _table(header_text, "VESK_BUS_RESULTS"),
              "FS_RESULTS": _table(header_text, "VESK_FS_RESULTS")}

    out = [
        '"""The library\'s interface as its header gives it: version, sizes, results.',
        "",
        "Generated from vesk32.h by tools/generate_header_module.py; do not edit.",
        '"""',
        "from __future__ import annotations",
        "",
        "from ._error_base import VeskError",
        "",
        f'__version__ = "{version}"',
        "",
    ]
    for name, value in numbers.items():
        out.append(f"{name} = {value}")
    out.append("")
    classes: dict[str, str] = {}
    for rows in groups.values():
        for macro, sentence in rows:
            if macro not in numbers:
                raise HeaderError(f"the result table names {macro}, which the header does not define")
            if macro in classes:
                if classes[macro] != sentence:
                    raise HeaderError(f"{macro} has two different sentences")
                continue
            classes[macro] = sentence
            out += [
                "",
                f"class {class_name(macro)}(VeskError):",
                f"    {sentence!r}",
                "",
                '    __module__ = "vesk32"',
                f"    name = {macro!r}",
                f"    code = {numbers[macro]}",
                f"    sentence = {sentence!r}",
                "",
            ]
    for group, rows in groups.items():
        out += ["", f"{group}: dict[int, type[VeskError]] = {{"]
        out += [f"    {numbers[macro]}: {class_name(macro)}," for macro, _ in rows]
        out.append("}")
    names = sorted(class_name(macro) for macro in classes)
    out += ["", "RESULT_CLASSES = ("] + [f"    {name}," for name in names] + [")", ""]
    out += ["__all__ = ["] + [f'    "{name}",' for name in names] + ["]", ""]
    return "\n".join(out)


def main(argv: list[str]) -> int:
    header = pathlib.Path(argv[1]) if len(argv) > 1 else DEFAULT_HEADER
    output = pathlib.Path(argv[2]) if len(argv) > 2 else DEFAULT_OUTPUT
    output.write_text(generate(header.read_text(encoding="utf-8")), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
