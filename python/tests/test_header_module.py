"""The package's results, sizes and version are those of the header: the generated
module is what the generator makes of vesk32.h today."""
from __future__ import annotations

import importlib.util
import os
import pathlib

import pytest

import vesk32
from vesk32 import _header

_PYTHON = pathlib.Path(__file__).resolve().parent.parent


def _header_path() -> pathlib.Path:
    named = os.environ.get("VESK32_HEADER")
    path = pathlib.Path(named) if named else _PYTHON.parent / "src" / "dispatch" / "vesk32.h"
    if not path.is_file():
        pytest.skip("vesk32.h is not at hand (set VESK32_HEADER)")
    return path


def _generator():
    spec = importlib.util.spec_from_file_location("generator", _PYTHON / "tools" / "generate_header_module.py")
    assert spec and spec.loader
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_generated_module_matches_the_header() -> None:
    generated = _generator().generate(_header_path().read_text(encoding="utf-8"))
    committed = pathlib.Path(_header.__file__).read_text(encoding="utf-8")
    assert generated == committed, "run python/tools/generate_header_module.py: vesk32.h changed"


def test_every_failure_of_each_group_has_its_class() -> None:
    text = _header_path().read_text(encoding="utf-8")
    for group, table in (("VESK_BUS_", _header.BUS_RESULTS), ("VESK_FS_", _header.FS_RESULTS)):
        codes = {value for name, value in vars(_header).items() if name.startswith(group) and isinstance(value, int)
                 and value < 0}
        assert codes <= set(table), f"{group} results without a class: {codes - set(table)}"
        for code, cls in table.items():
            assert cls.code == code and cls.name in text and cls.__name__ == _generator().class_name(cls.name)
    assert vesk32.VeskFsFull.code == -10 and issubclass(vesk32.VeskFsFull, vesk32.VeskError)


def test_a_result_in_both_groups_means_the_same() -> None:
    assert _header.BUS_RESULTS[-200] is _header.FS_RESULTS[-200] is vesk32.VeskNoSession
    assert _header.BUS_RESULTS[-10] is vesk32.VeskBusRedirected and _header.FS_RESULTS[-10] is vesk32.VeskFsFull
