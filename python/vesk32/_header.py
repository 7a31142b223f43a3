"""The library's interface as its header gives it: version, sizes, results.

Generated from vesk32.h by tools/generate_header_module.py; do not edit.
"""
from __future__ import annotations

from ._error_base import VeskError

__version__ = "4.1.0"

VESK32_VERSION_MAJOR = 4
VESK32_VERSION_MINOR = 1
VESK32_VERSION_PATCH = 0
VESK_STATE_BUFFER_SIZE = 2499
VESK_STATE_BUFFER_SIZE_WITH_JOBS = 11531
VESK_SEARCH_STATE_SIZE = 11
VESK_ROM_BUFFER_ELEMENTS = 8
VESK_VERSION_BUFFER_SIZE = 43
VESK_FAMILY_SPEC_SIZE = 6
VESK_FAMILY_DESCRIPTION_SIZE = 114
VESK_MAX_BLOCK = 1024
VESK_MAX_PACKET = 508
VESK_MAX_PROGRAM_BLOCK = 4095
VESK_PAGE_SIZE = 32
VESK_STATUS_PAGE_SIZE = 8
VESK_KIND_NONE = 0
VESK_KIND_SCRATCHPAD_NVRAM = 1
VESK_KIND_EPROM_CRC8 = 2
VESK_KIND_EPROM_REDIRECTION_BYTE = 3
VESK_KIND_EPROM_READ_AS_KIND3 = 4
VESK_KIND_ONE_PAGE_EEPROM = 5
VESK_KIND_NVRAM_EXTRA_BYTES = 6
VESK_KIND_EEPROM_WHOLE_PAGES = 7
VESK_KIND_READABLE_256_PAGES = 8
VESK_KIND_EIGHT_BYTE_PAGES = 9
VESK_KIND_NVRAM_ERASED_SCRATCHPAD = 10
VESK_FAMILY_SPEC_HIGHEST_DATA_PAGE = 1
VESK_FAMILY_SPEC_MEMORY_KIND = 2
VESK_FAMILY_SPEC_BITMAP_START_PAGE = 3
VESK_FAMILY_SPEC_HIGHEST_STATUS_PAGE = 4
VESK_FAMILY_SPEC_OVERDRIVE_CAPABLE = 5
VESK_DESCRIPTION_PAGE_COUNT = 0
VESK_DESCRIPTION_PAGE_LENGTH = 2
VESK_DESCRIPTION_STATUS_PAGE_COUNT = 4
VESK_DESCRIPTION_STATUS_PAGE_LENGTH = 6
VESK_DESCRIPTION_OVERDRIVE_CAPABLE = 8
VESK_DESCRIPTION_MEMORY_KIND = 10
VESK_DESCRIPTION_TEXT = 64
VESK_SEARCH_STATE_ROM = 0
VESK_SEARCH_STATE_LAST_DISCREPANCY = 8
VESK_SEARCH_STATE_LAST_FAMILY_DISCREPANCY = 9
VESK_SEARCH_STATE_LAST_DEVICE = 10
VESK_OK = 1
VESK_NONE = 0
VESK_NO_SESSION = -200
VESK_BUS_PORT_FAULT = -1
VESK_BUS_UNKNOWN_FAMILY = -2
VESK_BUS_ENTRY_MISSING = -3
VESK_BUS_DEVICE_FAILED = -4
VESK_BUS_PACKET_TOO_LONG = -5
VESK_BUS_BEYOND_MEMORY = -6
VESK_BUS_CHECK_FAILED = -7
VESK_BUS_BLOCK_TOO_LONG = -8
VESK_BUS_NOT_ALLOWED = -9
VESK_BUS_REDIRECTED = -10
VESK_BUS_ALREADY_ZERO = -11
VESK_BUS_BAD_MODE = -13
VESK_BUS_ROM_NOT_EXCHANGED = -17
VESK_BUS_NOT_LOADED = -201
VESK_FS_ENTRY_FOUND = 204
VESK_FS_CHECK_FAILED = -1
VESK_FS_NOT_ALLOWED = -2
VESK_FS_DAMAGED = -3
VESK_FS_BUFFER_TOO_SMALL = -4
VESK_FS_NO_FREE_HANDLE = -5
VESK_FS_NOT_FOUND = -6
VESK_FS_EXISTS = -7
VESK_FS_HANDLE_NOT_IN_USE = -8
VESK_FS_WRONG_USE = -9
VESK_FS_FULL = -10
VESK_FS_WRITE_FAILED = -11
VESK_FS_HANDLE_FOR_READING = -12
VESK_FS_BAD_OPERATION = -13
VESK_FS_BAD_NAME = -14
VESK_FS_READ_ONLY = -15
VESK_FS_BAD_HANDLE = -16
VESK_FS_BUS_FAILED = -17
VESK_FS_PATH_NOT_FOUND = -18
VESK_FS_NOT_EMPTY = -19
VESK_FS_TOO_DEEP = -20
VESK_FS_NO_JOB = -21
VESK_FS_CANNOT_PROGRAM = -22
VESK_FS_NOT_EPROM = -23
VESK_FS_ADD_FILE_CLOSED = -24
VESK_RESET_PRESENCE = 1
VESK_RESET_ALARM_PRESENCE = 2
VESK_RESET_AGAIN = 3
VESK_RESET_PORT_FAULT = 4
VESK_OPTION_KEEP_SPEED = 4
VESK_PAGE_DATA = 0
VESK_PAGE_STATUS = 1
VESK_CRC8 = 0
VESK_CRC16 = 1
VESK_FILE_ENTRY_SIZE = 40
VESK_DIRECTORY_SET = 0
VESK_DIRECTORY_READ = 1
VESK_DIRECTORY_MAKE = 0
VESK_DIRECTORY_REMOVE = 1
VESK_PATH_BUFFER_SIZE = 42


class VeskNoSession(VeskError):
    'the session is not valid, or there is no state buffer or port block for it'

    __module__ = "vesk32"
    name = 'VESK_NO_SESSION'
    code = -200
    sentence = 'the session is not valid, or there is no state buffer or port block for it'


class VeskBusPortFault(VeskError):
    'the port is not ready: its setup failed or the adapter reported a fault'

    __module__ = "vesk32"
    name = 'VESK_BUS_PORT_FAULT'
    code = -1
    sentence = 'the port is not ready: its setup failed or the adapter reported a fault'


class VeskBusUnknownFamily(VeskError):
    "the device's family is not in the family table, or there are no settings"

    __module__ = "vesk32"
    name = 'VESK_BUS_UNKNOWN_FAMILY'
    code = -2
    sentence = "the device's family is not in the family table, or there are no settings"


class VeskBusEntryMissing(VeskError):
    'the port driver does not offer this operation'

    __module__ = "vesk32"
    name = 'VESK_BUS_ENTRY_MISSING'
    code = -3
    sentence = 'the port driver does not offer this operation'


class VeskBusDeviceFailed(VeskError):
    'a device read or write failed: no answer, a wrong CRC or read-back, a page beyond the device, or the tries used up'

    __module__ = "vesk32"
    name = 'VESK_BUS_DEVICE_FAILED'
    code = -4
    sentence = 'a device read or write failed: no answer, a wrong CRC or read-back, a page beyond the device, or the tries used up'


class VeskBusPacketTooLong(VeskError):
    "the packet is longer than the caller's limit"

    __module__ = "vesk32"
    name = 'VESK_BUS_PACKET_TOO_LONG'
    code = -5
    sentence = "the packet is longer than the caller's limit"


class VeskBusBeyondMemory(VeskError):
    "the data would go beyond the device's memory"

    __module__ = "vesk32"
    name = 'VESK_BUS_BEYOND_MEMORY'
    code = -6
    sentence = "the data would go beyond the device's memory"


class VeskBusCheckFailed(VeskError):
    'no device answered the reset, or the echo or CRC of an exchange was wrong'

    __module__ = "vesk32"
    name = 'VESK_BUS_CHECK_FAILED'
    code = -7
    sentence = 'no device answered the reset, or the echo or CRC of an exchange was wrong'


class VeskBusBlockTooLong(VeskError):
    'the block is longer than one exchange allows'

    __module__ = "vesk32"
    name = 'VESK_BUS_BLOCK_TOO_LONG'
    code = -8
    sentence = 'the block is longer than one exchange allows'


class VeskBusNotAllowed(VeskError):
    "the ROM number is unreadable, the family is unknown, or the device's memory kind does not allow the operation"

    __module__ = "vesk32"
    name = 'VESK_BUS_NOT_ALLOWED'
    code = -9
    sentence = "the ROM number is unreadable, the family is unknown, or the device's memory kind does not allow the operation"


class VeskBusRedirected(VeskError):
    'the page is redirected to another page'

    __module__ = "vesk32"
    name = 'VESK_BUS_REDIRECTED'
    code = -10
    sentence = 'the page is redirected to another page'


class VeskBusAlreadyZero(VeskError):
    'a bit that must be 1 is already 0 (EPROM bits only go from 1 to 0)'

    __module__ = "vesk32"
    name = 'VESK_BUS_ALREADY_ZERO'
    code = -11
    sentence = 'a bit that must be 1 is already 0 (EPROM bits only go from 1 to 0)'


class VeskBusBadMode(VeskError):
    'the CRC mode is neither CRC-8 nor CRC-16'

    __module__ = "vesk32"
    name = 'VESK_BUS_BAD_MODE'
    code = -13
    sentence = 'the CRC mode is neither CRC-8 nor CRC-16'


class VeskBusRomNotExchanged(VeskError):
    'the ROM bytes were not all exchanged'

    __module__ = "vesk32"
    name = 'VESK_BUS_ROM_NOT_EXCHANGED'
    code = -17
    sentence = 'the ROM bytes were not all exchanged'


class VeskBusNotLoaded(VeskError):
    'the port driver of this port type is not loaded or lacks the entry'

    __module__ = "vesk32"
    name = 'VESK_BUS_NOT_LOADED'
    code = -201
    sentence = 'the port driver of this port type is not loaded or lacks the entry'


class VeskFsCheckFailed(VeskError):
    'a CRC or echo check failed on the bus'

    __module__ = "vesk32"
    name = 'VESK_FS_CHECK_FAILED'
    code = -1
    sentence = 'a CRC or echo check failed on the bus'


class VeskFsNotAllowed(VeskError):
    "the device's family or memory kind does not allow this, or its ROM number is unreadable"

    __module__ = "vesk32"
    name = 'VESK_FS_NOT_ALLOWED'
    code = -2
    sentence = "the device's family or memory kind does not allow this, or its ROM number is unreadable"


class VeskFsDamaged(VeskError):
    'the file system on the device is damaged or unreadable'

    __module__ = "vesk32"
    name = 'VESK_FS_DAMAGED'
    code = -3
    sentence = 'the file system on the device is damaged or unreadable'


class VeskFsBufferTooSmall(VeskError):
    'the buffer is too small for the file'

    __module__ = "vesk32"
    name = 'VESK_FS_BUFFER_TOO_SMALL'
    code = -4
    sentence = 'the buffer is too small for the file'


class VeskFsNoFreeHandle(VeskError):
    'all four file handles of the port are in use'

    __module__ = "vesk32"
    name = 'VESK_FS_NO_FREE_HANDLE'
    code = -5
    sentence = 'all four file handles of the port are in use'


class VeskFsNotFound(VeskError):
    'no such file or directory'

    __module__ = "vesk32"
    name = 'VESK_FS_NOT_FOUND'
    code = -6
    sentence = 'no such file or directory'


class VeskFsExists(VeskError):
    'an entry of that name exists already'

    __module__ = "vesk32"
    name = 'VESK_FS_EXISTS'
    code = -7
    sentence = 'an entry of that name exists already'


class VeskFsHandleNotInUse(VeskError):
    'the file handle is not in use'

    __module__ = "vesk32"
    name = 'VESK_FS_HANDLE_NOT_IN_USE'
    code = -8
    sentence = 'the file handle is not in use'


class VeskFsWrongUse(VeskError):
    "the file handle was made for writing, or the job's device cannot be made current"

    __module__ = "vesk32"
    name = 'VESK_FS_WRONG_USE'
    code = -9
    sentence = "the file handle was made for writing, or the job's device cannot be made current"


class VeskFsFull(VeskError):
    'not enough free pages on the device'

    __module__ = "vesk32"
    name = 'VESK_FS_FULL'
    code = -10
    sentence = 'not enough free pages on the device'


class VeskFsWriteFailed(VeskError):
    'a write to the device failed after the retries'

    __module__ = "vesk32"
    name = 'VESK_FS_WRITE_FAILED'
    code = -11
    sentence = 'a write to the device failed after the retries'


class VeskFsHandleForReading(VeskError):
    'the file handle was made for reading'

    __module__ = "vesk32"
    name = 'VESK_FS_HANDLE_FOR_READING'
    code = -12
    sentence = 'the file handle was made for reading'


class VeskFsBadOperation(VeskError):
    'the operation or attribute does not apply here, or there is no job area'

    __module__ = "vesk32"
    name = 'VESK_FS_BAD_OPERATION'
    code = -13
    sentence = 'the operation or attribute does not apply here, or there is no job area'


class VeskFsBadName(VeskError):
    'the name or extension is not allowed'

    __module__ = "vesk32"
    name = 'VESK_FS_BAD_NAME'
    code = -14
    sentence = 'the name or extension is not allowed'


class VeskFsReadOnly(VeskError):
    'the file is read-only'

    __module__ = "vesk32"
    name = 'VESK_FS_READ_ONLY'
    code = -15
    sentence = 'the file is read-only'


class VeskFsBadHandle(VeskError):
    'the file handle is outside 0 to 3 or not in use'

    __module__ = "vesk32"
    name = 'VESK_FS_BAD_HANDLE'
    code = -16
    sentence = 'the file handle is outside 0 to 3 or not in use'


class VeskFsBusFailed(VeskError):
    'the port setup or the bus failed'

    __module__ = "vesk32"
    name = 'VESK_FS_BUS_FAILED'
    code = -17
    sentence = 'the port setup or the bus failed'


class VeskFsPathNotFound(VeskError):
    'the directory does not exist'

    __module__ = "vesk32"
    name = 'VESK_FS_PATH_NOT_FOUND'
    code = -18
    sentence = 'the directory does not exist'


class VeskFsNotEmpty(VeskError):
    'the directory is not empty'

    __module__ = "vesk32"
    name = 'VESK_FS_NOT_EMPTY'
    code = -19
    sentence = 'the directory is not empty'


class VeskFsTooDeep(VeskError):
    'directories go at most 10 levels deep'

    __module__ = "vesk32"
    name = 'VESK_FS_TOO_DEEP'
    code = -20
    sentence = 'directories go at most 10 levels deep'


class VeskFsNoJob(VeskError):
    'an EPROM device is written only inside a program job'

    __module__ = "vesk32"
    name = 'VESK_FS_NO_JOB'
    code = -21
    sentence = 'an EPROM device is written only inside a program job'


class VeskFsCannotProgram(VeskError):
    'a page of the job cannot be programmed as needed (protected, or a damaged redirection)'

    __module__ = "vesk32"
    name = 'VESK_FS_CANNOT_PROGRAM'
    code = -22
    sentence = 'a page of the job cannot be programmed as needed (protected, or a damaged redirection)'


class VeskFsNotEprom(VeskError):
    'a device on the bus is not an EPROM device, so nothing was programmed'

    __module__ = "vesk32"
    name = 'VESK_FS_NOT_EPROM'
    code = -23
    sentence = 'a device on the bus is not an EPROM device, so nothing was programmed'


class VeskFsAddFileClosed(VeskError):
    'the add file is terminated or damaged'

    __module__ = "vesk32"
    name = 'VESK_FS_ADD_FILE_CLOSED'
    code = -24
    sentence = 'the add file is terminated or damaged'


BUS_RESULTS: dict[int, type[VeskError]] = {
    -200: VeskNoSession,
    -1: VeskBusPortFault,
    -2: VeskBusUnknownFamily,
    -3: VeskBusEntryMissing,
    -4: VeskBusDeviceFailed,
    -5: VeskBusPacketTooLong,
    -6: VeskBusBeyondMemory,
    -7: VeskBusCheckFailed,
    -8: VeskBusBlockTooLong,
    -9: VeskBusNotAllowed,
    -10: VeskBusRedirected,
    -11: VeskBusAlreadyZero,
    -13: VeskBusBadMode,
    -17: VeskBusRomNotExchanged,
    -201: VeskBusNotLoaded,
}

FS_RESULTS: dict[int, type[VeskError]] = {
    -200: VeskNoSession,
    -1: VeskFsCheckFailed,
    -2: VeskFsNotAllowed,
    -3: VeskFsDamaged,
    -4: VeskFsBufferTooSmall,
    -5: VeskFsNoFreeHandle,
    -6: VeskFsNotFound,
    -7: VeskFsExists,
    -8: VeskFsHandleNotInUse,
    -9: VeskFsWrongUse,
    -10: VeskFsFull,
    -11: VeskFsWriteFailed,
    -12: VeskFsHandleForReading,
    -13: VeskFsBadOperation,
    -14: VeskFsBadName,
    -15: VeskFsReadOnly,
    -16: VeskFsBadHandle,
    -17: VeskFsBusFailed,
    -18: VeskFsPathNotFound,
    -19: VeskFsNotEmpty,
    -20: VeskFsTooDeep,
    -21: VeskFsNoJob,
    -22: VeskFsCannotProgram,
    -23: VeskFsNotEprom,
    -24: VeskFsAddFileClosed,
}

RESULT_CLASSES = (
    VeskBusAlreadyZero,
    VeskBusBadMode,
    VeskBusBeyondMemory,
    VeskBusBlockTooLong,
    VeskBusCheckFailed,
    VeskBusDeviceFailed,
    VeskBusEntryMissing,
    VeskBusNotAllowed,
    VeskBusNotLoaded,
    VeskBusPacketTooLong,
    VeskBusPortFault,
    VeskBusRedirected,
    VeskBusRomNotExchanged,
    VeskBusUnknownFamily,
    VeskFsAddFileClosed,
    VeskFsBadHandle,
    VeskFsBadName,
    VeskFsBadOperation,
    VeskFsBufferTooSmall,
    VeskFsBusFailed,
    VeskFsCannotProgram,
    VeskFsCheckFailed,
    VeskFsDamaged,
    VeskFsExists,
    VeskFsFull,
    VeskFsHandleForReading,
    VeskFsHandleNotInUse,
    VeskFsNoFreeHandle,
    VeskFsNoJob,
    VeskFsNotAllowed,
    VeskFsNotEmpty,
    VeskFsNotEprom,
    VeskFsNotFound,
    VeskFsPathNotFound,
    VeskFsReadOnly,
    VeskFsTooDeep,
    VeskFsWriteFailed,
    VeskFsWrongUse,
    VeskNoSession,
)

__all__ = [
    "VeskBusAlreadyZero",
    "VeskBusBadMode",
    "VeskBusBeyondMemory",
    "VeskBusBlockTooLong",
    "VeskBusCheckFailed",
    "VeskBusDeviceFailed",
    "VeskBusEntryMissing",
    "VeskBusNotAllowed",
    "VeskBusNotLoaded",
    "VeskBusPacketTooLong",
    "VeskBusPortFault",
    "VeskBusRedirected",
    "VeskBusRomNotExchanged",
    "VeskBusUnknownFamily",
    "VeskFsAddFileClosed",
    "VeskFsBadHandle",
    "VeskFsBadName",
    "VeskFsBadOperation",
    "VeskFsBufferTooSmall",
    "VeskFsBusFailed",
    "VeskFsCannotProgram",
    "VeskFsCheckFailed",
    "VeskFsDamaged",
    "VeskFsExists",
    "VeskFsFull",
    "VeskFsHandleForReading",
    "VeskFsHandleNotInUse",
    "VeskFsNoFreeHandle",
    "VeskFsNoJob",
    "VeskFsNotAllowed",
    "VeskFsNotEmpty",
    "VeskFsNotEprom",
    "VeskFsNotFound",
    "VeskFsPathNotFound",
    "VeskFsReadOnly",
    "VeskFsTooDeep",
    "VeskFsWriteFailed",
    "VeskFsWrongUse",
    "VeskNoSession",
]
