"""Exceptions: every failure result of the library as a class named after its macro.

A result means one thing within its group: the bus layer (sessions, search,
selection, memory, families) or the file system with program jobs. Each call's
result is looked up in the group of that call.
"""
from __future__ import annotations

import enum

from . import _header
from ._error_base import VeskError
from ._header import *  # noqa: F401,F403  (the exception classes)
from ._header import BUS_RESULTS, FS_RESULTS


class ResultGroup(enum.Enum):
    """Which of the library's two result tables a call's result belongs to."""

    BUS = "bus"
    FILE_SYSTEM = "file system"


def error_for(result: int, group: ResultGroup, call: str) -> VeskError:
    """The exception of a failure result (negative) of a call of the group."""
    table = BUS_RESULTS if group is ResultGroup.BUS else FS_RESULTS
    return table.get(result, VeskError)(result, call)


def check(result: int, group: ResultGroup, call: str) -> int:
    """The result when it is 0 or above; raises its exception when negative."""
    if result < 0:
        raise error_for(result, group, call)
    return result


__all__ = ["VeskError", "ResultGroup", "error_for", "check"]
__all__ += _header.__all__
