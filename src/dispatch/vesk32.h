/*
 * vesk32.h - public interface of the VESK32 Vantor bus driver library, and its API
 * reference.
 *
 * Every export uses the __stdcall convention on 32-bit Windows (VESK_API) and the
 * platform's C convention elsewhere. Arguments travel as 32-bit words; 16-bit
 * values are declared `short` and are sign-extended. Results are signed 16-bit
 * values except the two session starts (32-bit session handle or error) and
 * LkCRC (signed 32 bits). Nothing is thrown; every call returns its result. Usable
 * from C89 upwards and from C++.
 *
 * Port drivers. The library does not talk to adapters itself: for each port type
 * (0..15) it loads a port driver library on the first session start on that type
 * (the settings value "TYPEn", or the type's built-in name) and forwards the bus
 * calls to it. Where a driver lacks a higher operation (search, selection, memory,
 * block exchange) the library's own runs on the driver's primitives.
 *
 * Session handle: a signed 32-bit value made by the port driver; bits 4..7 are the
 * port type (0..15) and bits 0..3 the port number, the other bits the driver's.
 * Any handle of 0 or above is a session: handle 0 (port type 0, port 0) is a
 * valid one. A negative value from a session start is an error result.
 *
 * StateBuffer: a work buffer the application owns, keeps for the life of its
 * sessions and passes unchanged to every call above the primitives. It holds all
 * per-port state (search position, current device, running CRCs, open files,
 * current directory) for up to 16 ports; the library keeps none of it itself. Give
 * it VESK_STATE_BUFFER_SIZE bytes; VESK_STATE_BUFFER_SIZE_WITH_JOBS bytes when
 * program jobs are used (the extra 9032 bytes are the job area, where a program
 * job collects the writes to an EPROM device until they are programmed in one
 * pass). Zero it before first use; the library initialises it on the first call.
 * One StateBuffer is used from one thread at a time.
 *
 * Current device: the ROM number stored for the port in the StateBuffer. A search
 * that finds a device makes it current; LkRom sets it; every selection and memory
 * call works on it.
 *
 * ROM number: 8 bytes, byte 0 the family code, bytes 1..6 the serial number, byte 7
 * the CRC-8 of bytes 0..6. ROM buffer: short[VESK_ROM_BUFFER_ELEMENTS], element i
 * holding byte i in its low 8 bits.
 *
 * Page: 32 bytes of device data memory, page p at address p * 32; status memory in
 * 8-byte pages. Packet: a length byte (255 = a second length byte follows, length
 * 255 + that byte), the data, and the one's complement of the CRC-16 (started from
 * the first page number) low byte first; a packet may run over several pages.
 */
#ifndef VESK32_H
#define VESK32_H

#if defined(_WIN32) && !defined(_WIN64)
#define VESK_API __stdcall
#else
#define VESK_API
#endif

#if defined(VESK32_BUILDING_LIBRARY) && !defined(_WIN32)
#define VESK_EXPORT __attribute__((visibility("default")))
#else
#define VESK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this package (the library, its drivers and tools): major, minor,
 * patch. The major version is the shared library's ABI version (libvesk32.so.4). The
 * library's own version text (Get_Version) is the historical text of the interface. */
#define VESK32_VERSION_MAJOR 4
#define VESK32_VERSION_MINOR 1
#define VESK32_VERSION_PATCH 0

/* Sizes of the caller-owned records and limits of the calls. */
#define VESK_STATE_BUFFER_SIZE 2499
#define VESK_STATE_BUFFER_SIZE_WITH_JOBS 11531
#define VESK_SEARCH_STATE_SIZE 11   /* ROM number, last discrepancy, last family discrepancy, last-device flag */
#define VESK_ROM_BUFFER_ELEMENTS 8  /* short[8], element i holds ROM byte i in its low 8 bits */
#define VESK_VERSION_BUFFER_SIZE 43
#define VESK_FAMILY_SPEC_SIZE 6
#define VESK_FAMILY_DESCRIPTION_SIZE 114
#define VESK_MAX_BLOCK 1024         /* longest block of LkBlockIO and LkBlockStream */
#define VESK_MAX_PACKET 508         /* longest packet of LkReadPacket and LkWritePacket */
#define VESK_MAX_PROGRAM_BLOCK 4095 /* longest run of LkProgramBlock */
#define VESK_PAGE_SIZE 32           /* bytes of a data page; page p begins at address p * 32 */
#define VESK_STATUS_PAGE_SIZE 8     /* bytes of a status page; status page s begins at s * 8 */

/*
 * FamilySpec (GetFamilySpec), 6 bytes: byte 0 is not written; then one byte each.
 * Memory kinds: 0 no memory the library reads or writes; 1 NVRAM through a
 * scratchpad; 2 EPROM, redirection bytes in status memory, CRC-8 answers; 3 EPROM
 * with status memory, each page read delivers its redirection byte, CRC-16; 4 EPROM
 * read as kind 3; 5 one-page EEPROM; 6 NVRAM with 8 extra bytes a page; 7 EEPROM
 * written a whole page at a time; 8 memory readable in up to 256 pages, written as
 * kind 7; 9 memory in 8-byte pages; 10 NVRAM with 8 extra bytes a page and a
 * scratchpad erased before each write.
 */
#define VESK_KIND_NONE 0
#define VESK_KIND_SCRATCHPAD_NVRAM 1
#define VESK_KIND_EPROM_CRC8 2
#define VESK_KIND_EPROM_REDIRECTION_BYTE 3
#define VESK_KIND_EPROM_READ_AS_KIND3 4
#define VESK_KIND_ONE_PAGE_EEPROM 5
#define VESK_KIND_NVRAM_EXTRA_BYTES 6
#define VESK_KIND_EEPROM_WHOLE_PAGES 7
#define VESK_KIND_READABLE_256_PAGES 8
#define VESK_KIND_EIGHT_BYTE_PAGES 9
#define VESK_KIND_NVRAM_ERASED_SCRATCHPAD 10
#define VESK_FAMILY_SPEC_HIGHEST_DATA_PAGE 1   /* number of data pages minus 1 */
#define VESK_FAMILY_SPEC_MEMORY_KIND 2         /* 0..10, as above */
#define VESK_FAMILY_SPEC_BITMAP_START_PAGE 3   /* where the file system's page bitmap begins */
#define VESK_FAMILY_SPEC_HIGHEST_STATUS_PAGE 4 /* highest status page (8-byte pages) */
#define VESK_FAMILY_SPEC_OVERDRIVE_CAPABLE 5   /* 1 = may be selected at overdrive speed */

/*
 * FamilyDescription (LkGetFamilySpec), VESK_FAMILY_DESCRIPTION_SIZE bytes; 16-bit
 * fields little-endian. Bytes 12..63 are not written.
 */
#define VESK_DESCRIPTION_PAGE_COUNT 0          /* u16: number of data pages */
#define VESK_DESCRIPTION_PAGE_LENGTH 2         /* u16: data page length in bytes */
#define VESK_DESCRIPTION_STATUS_PAGE_COUNT 4   /* u16: number of status pages */
#define VESK_DESCRIPTION_STATUS_PAGE_LENGTH 6  /* u16: status page length; 0 = no status memory */
#define VESK_DESCRIPTION_OVERDRIVE_CAPABLE 8   /* u16: 1 = overdrive-capable */
#define VESK_DESCRIPTION_MEMORY_KIND 10        /* u16: the memory kind */
#define VESK_DESCRIPTION_TEXT 64               /* the family's text, zero-terminated (50 bytes) */

/* Search-state record (LkSearchState), VESK_SEARCH_STATE_SIZE bytes. */
#define VESK_SEARCH_STATE_ROM 0                  /* the ROM number, 8 bytes */
#define VESK_SEARCH_STATE_LAST_DISCREPANCY 8
#define VESK_SEARCH_STATE_LAST_FAMILY_DISCREPANCY 9
#define VESK_SEARCH_STATE_LAST_DEVICE 10         /* 1 = the last pass found the last device */

/*
 * Results. Success is VESK_OK (1), a count or a length; 0 means nothing found, selected
 * or done; failures are negative. One number means one thing within each of two groups:
 * the bus layer (sessions, search, selection, memory, families) and the file system with
 * program jobs. -200 means the same in both.
 */
#define VESK_OK 1
#define VESK_NONE 0
#define VESK_NO_SESSION (-200)            /* no PortStateBlock, no StateBuffer, or invalid session */

/* Bus layer: sessions, primitives, search, selection, memory pages and packets, families. */
#define VESK_BUS_PORT_FAULT (-1)          /* LkPortSetup failed; a block's reset saw a port fault;
                                             LkStartSession: the port type cannot be loaded */
#define VESK_BUS_UNKNOWN_FAMILY (-2)      /* family not in the table; LkReadDefaultPort: no settings */
#define VESK_BUS_ENTRY_MISSING (-3)       /* optional forwarder: port type not loaded or entry missing */
#define VESK_BUS_DEVICE_FAILED (-4)       /* a device read or write failed (selection, CRC, read-back,
                                             page beyond the device, tries used up) */
#define VESK_BUS_PACKET_TOO_LONG (-5)     /* packet longer than the caller's limit */
#define VESK_BUS_BEYOND_MEMORY (-6)       /* a write would go beyond the device's data memory */
#define VESK_BUS_CHECK_FAILED (-7)        /* echo or CRC of a block wrong; no device answered the reset */
#define VESK_BUS_BLOCK_TOO_LONG (-8)      /* block longer than allowed */
#define VESK_BUS_NOT_ALLOWED (-9)         /* ROM number unreadable, family unknown, or memory kind
                                             does not allow the operation */
#define VESK_BUS_REDIRECTED (-10)         /* page redirected: buffer byte 0 holds the replacement page */
#define VESK_BUS_ALREADY_ZERO (-11)       /* EPROM: a bit that must be 1 is already 0 */
#define VESK_BUS_BAD_MODE (-13)           /* LkCRC: mode neither 0 (CRC-8) nor 1 (CRC-16) */
#define VESK_BUS_ROM_NOT_EXCHANGED (-17)  /* LkOverAccess: the ROM bytes were not all exchanged */
#define VESK_BUS_NOT_LOADED (-201)        /* port type not loaded or the driver lacks the entry */

/* File system and program jobs. */
#define VESK_FS_ENTRY_FOUND 204           /* LkFirstFile delivered an entry */
#define VESK_FS_CHECK_FAILED (-1)         /* a CRC or echo check failed; a job's programming call gave -7 */
#define VESK_FS_NOT_ALLOWED (-2)          /* family unknown, ROM unreadable, or memory kind not allowed */
#define VESK_FS_DAMAGED (-3)              /* a read failed after the retries, or a directory, bitmap
                                             or chain on the device is damaged */
#define VESK_FS_BUFFER_TOO_SMALL (-4)     /* the caller's buffer is too small for the file */
#define VESK_FS_NO_FREE_HANDLE (-5)       /* no free handle record */
#define VESK_FS_NOT_FOUND (-6)            /* no such entry */
#define VESK_FS_EXISTS (-7)               /* an entry of that name exists already */
#define VESK_FS_HANDLE_NOT_IN_USE (-8)    /* handle record not in use */
#define VESK_FS_WRONG_USE (-9)            /* LkReadFile on a handle made by LkCreateFile; the job's
                                             device cannot be made current */
#define VESK_FS_FULL (-10)                /* not enough free pages */
#define VESK_FS_WRITE_FAILED (-11)        /* a write failed after the retries */
#define VESK_FS_HANDLE_FOR_READING (-12)  /* handle made for reading */
#define VESK_FS_BAD_OPERATION (-13)       /* wrong kind of file or attribute, bad operation, no job
                                             area */
#define VESK_FS_BAD_NAME (-14)            /* invalid name or extension */
#define VESK_FS_READ_ONLY (-15)           /* read-only file */
#define VESK_FS_BAD_HANDLE (-16)          /* handle number outside 0 to 3 */
#define VESK_FS_BUS_FAILED (-17)          /* port setup failed, or a bus failure without a more
                                             precise code */
#define VESK_FS_PATH_NOT_FOUND (-18)      /* path not found */
#define VESK_FS_NOT_EMPTY (-19)           /* directory not empty */
#define VESK_FS_TOO_DEEP (-20)            /* directory depth 10 */
#define VESK_FS_NO_JOB (-21)              /* EPROM write without a program job for the device */
#define VESK_FS_CANNOT_PROGRAM (-22)      /* a job page cannot be programmed as required */
#define VESK_FS_NOT_EPROM (-23)           /* a device on the bus is not EPROM */
#define VESK_FS_ADD_FILE_CLOSED (-24)     /* add file terminated or damaged */

/*
 * Every failure result as data: VESK_BUS_RESULTS(X) and VESK_FS_RESULTS(X) expand
 * to X(NAME, "sentence") once for each failure of the group, NAME being the result's
 * macro above. No export is involved: a program makes the table it needs, for
 * example
 *
 *   struct result_text { int code; const char *name; const char *sentence; };
 *   #define RESULT_ROW(name, sentence) { name, #name, sentence },
 *   static const struct result_text fs_results[] = { VESK_FS_RESULTS(RESULT_ROW) };
 *
 * and looks a result up in the group of the call that gave it.
 */
#define VESK_BUS_RESULTS(X) \
  X(VESK_NO_SESSION, "the session is not valid, or there is no state buffer or port block for it") \
  X(VESK_BUS_PORT_FAULT, "the port is not ready: its setup failed or the adapter reported a fault") \
  X(VESK_BUS_UNKNOWN_FAMILY, "the device's family is not in the family table, or there are no settings") \
  X(VESK_BUS_ENTRY_MISSING, "the port driver does not offer this operation") \
  X(VESK_BUS_DEVICE_FAILED, "a device read or write failed: no answer, a wrong CRC or read-back, " \
                            "a page beyond the device, or the tries used up") \
  X(VESK_BUS_PACKET_TOO_LONG, "the packet is longer than the caller's limit") \
  X(VESK_BUS_BEYOND_MEMORY, "the data would go beyond the device's memory") \
  X(VESK_BUS_CHECK_FAILED, "no device answered the reset, or the echo or CRC of an exchange was wrong") \
  X(VESK_BUS_BLOCK_TOO_LONG, "the block is longer than one exchange allows") \
  X(VESK_BUS_NOT_ALLOWED, "the ROM number is unreadable, the family is unknown, or the device's memory " \
                          "kind does not allow the operation") \
  X(VESK_BUS_REDIRECTED, "the page is redirected to another page") \
  X(VESK_BUS_ALREADY_ZERO, "a bit that must be 1 is already 0 (EPROM bits only go from 1 to 0)") \
  X(VESK_BUS_BAD_MODE, "the CRC mode is neither CRC-8 nor CRC-16") \
  X(VESK_BUS_ROM_NOT_EXCHANGED, "the ROM bytes were not all exchanged") \
  X(VESK_BUS_NOT_LOADED, "the port driver of this port type is not loaded or lacks the entry")

#define VESK_FS_RESULTS(X) \
  X(VESK_NO_SESSION, "the session is not valid, or there is no state buffer or port block for it") \
  X(VESK_FS_CHECK_FAILED, "a CRC or echo check failed on the bus") \
  X(VESK_FS_NOT_ALLOWED, "the device's family or memory kind does not allow this, or its ROM number " \
                         "is unreadable") \
  X(VESK_FS_DAMAGED, "the file system on the device is damaged or unreadable") \
  X(VESK_FS_BUFFER_TOO_SMALL, "the buffer is too small for the file") \
  X(VESK_FS_NO_FREE_HANDLE, "all four file handles of the port are in use") \
  X(VESK_FS_NOT_FOUND, "no such file or directory") \
  X(VESK_FS_EXISTS, "an entry of that name exists already") \
  X(VESK_FS_HANDLE_NOT_IN_USE, "the file handle is not in use") \
  X(VESK_FS_WRONG_USE, "the file handle was made for writing, or the job's device cannot be made current") \
  X(VESK_FS_FULL, "not enough free pages on the device") \
  X(VESK_FS_WRITE_FAILED, "a write to the device failed after the retries") \
  X(VESK_FS_HANDLE_FOR_READING, "the file handle was made for reading") \
  X(VESK_FS_BAD_OPERATION, "the operation or attribute does not apply here, or there is no job area") \
  X(VESK_FS_BAD_NAME, "the name or extension is not allowed") \
  X(VESK_FS_READ_ONLY, "the file is read-only") \
  X(VESK_FS_BAD_HANDLE, "the file handle is outside 0 to 3 or not in use") \
  X(VESK_FS_BUS_FAILED, "the port setup or the bus failed") \
  X(VESK_FS_PATH_NOT_FOUND, "the directory does not exist") \
  X(VESK_FS_NOT_EMPTY, "the directory is not empty") \
  X(VESK_FS_TOO_DEEP, "directories go at most 10 levels deep") \
  X(VESK_FS_NO_JOB, "an EPROM device is written only inside a program job") \
  X(VESK_FS_CANNOT_PROGRAM, "a page of the job cannot be programmed as needed (protected, or a damaged " \
                            "redirection)") \
  X(VESK_FS_NOT_EPROM, "a device on the bus is not an EPROM device, so nothing was programmed") \
  X(VESK_FS_ADD_FILE_CLOSED, "the add file is terminated or damaged")

/* Results of a port driver's LkTouchReset (passed on unchanged by the forwarder). Any
 * other result of 0 or above means that no device answered. */
#define VESK_RESET_PRESENCE 1             /* a device answered the reset */
#define VESK_RESET_ALARM_PRESENCE 2       /* a device answered, with an alarm condition */
#define VESK_RESET_AGAIN 3                /* the line was not ready: reset again */
#define VESK_RESET_PORT_FAULT 4           /* the port reported a fault */

/* Session options word (argument of LkExtendedStartSession). */
#define VESK_OPTION_KEEP_SPEED 4    /* bit 2: the session start does not change the port speed */

/*
 * Sessions and bus primitives. Each primitive is forwarded unchanged to the port
 * driver of the session's port type and returns the driver's result; a type whose
 * driver is not loaded, or a driver without the entry, gives VESK_BUS_NOT_LOADED
 * (-201), or VESK_BUS_ENTRY_MISSING (-3) for LkProgramPulse, LkLine, LkVantorCom,
 * LkVantorLevel and LkBlockStream.
 */
/* Starts a session on the port of a port descriptor (bits 4..7 type, 0..3 number),
 * loading the type's driver when needed, and sets the port to normal speed. The
 * session handle; -1 when the type cannot be loaded. */
VESK_EXPORT int   VESK_API LkStartSession(short portDescriptor);
/* Starts a session on port `portNumber` of `portType` (only the low 4 bits count),
 * loading the type's driver when needed. `sessionOptions` may be null; its bit 2
 * (VESK_OPTION_KEEP_SPEED) keeps the port's speed, otherwise the port is set to
 * normal speed. The driver's session handle (0 or above), or its negative error;
 * -201 when the type cannot be loaded. */
VESK_EXPORT int   VESK_API LkExtendedStartSession(short portNumber, short portType, int *sessionOptions);
/* The version text of the type's driver into `buffer` (the driver says how much
 * room it needs), loading the driver when needed. The driver's result; -201. */
VESK_EXPORT short VESK_API LkGetTypeVersion(short portType, char *buffer);
VESK_EXPORT short VESK_API LkSetup(int session);
/* Sends a byte (low 8 bits) and returns the byte seen on the line: send 0xFF to
 * read the device's byte. */
VESK_EXPORT short VESK_API LkTouchByte(int session, short byteValue);
/* Resets the bus: one of the VESK_RESET_ results below, or another value of 0 or
 * above when no device answered. */
VESK_EXPORT short VESK_API LkTouchReset(int session);
/* One bit slot; the bit seen on the line (send 1 to read). */
VESK_EXPORT short VESK_API LkTouchBit(int session, short bitValue);
VESK_EXPORT short VESK_API LkClose(int session);
/* One EPROM programming pulse; negative: error. */
VESK_EXPORT short VESK_API LkProgramPulse(int session);
/* Prepares the port; 1 = ready. Every call above the primitives asks it first. */
VESK_EXPORT short VESK_API LkPortSetup(int session);
VESK_EXPORT short VESK_API LkLine(int session, int value);
/* Port speed: (1, 0) reads it (0 normal, above 0 overdrive); (0, 0) sets normal,
 * (0, 1) overdrive. */
VESK_EXPORT short VESK_API LkVantorCom(int session, short operation, short speed);
/* Line level: (0, 1, 0) holds level 1 while a device copies; (0, 0, 0) releases. */
VESK_EXPORT short VESK_API LkVantorLevel(int session, short operation, short level, short prime);
VESK_EXPORT short VESK_API LkEndSession(int session);
/* 1 when the driver calls the session valid. */
VESK_EXPORT short VESK_API LkValidSession(int session);
VESK_EXPORT short VESK_API LkGetAdapterSpec(int session, char *buffer);

/*
 * Block exchange: each byte of `block` is sent and replaced by the byte seen on the
 * line (0xFF reads). `length` 0..VESK_MAX_BLOCK.
 */
/* Resets the bus, then exchanges the block (the usual way to send a selection and a
 * command). The length; -7 no device answered the reset; -1 port fault or port not
 * ready; -8; -200; a negative reset or exchange result. */
VESK_EXPORT short VESK_API LkBlockIO(int session, unsigned char *block, short length);
/* Exchanges the block. The length; -8 length outside 0..1024; -200 invalid session
 * or null block; -1 port not ready; a negative byte exchange result. */
VESK_EXPORT short VESK_API LkBlockStream(int session, unsigned char *block, short length);

/*
 * Device search. Each pass finds one device on the port and makes it the current
 * device (read it with LkRom, element 0 = 0); the position is kept in the
 * StateBuffer between calls. Results: 1 a device was found; 0 no device or the end
 * of the enumeration; -200 no StateBuffer room for the port or invalid session; -1
 * port not ready. With automatic overdrive on, the port is brought back to normal
 * speed first.
 */
/* The first device of the port (all devices). */
VESK_EXPORT short VESK_API LkFirst(int session, unsigned char *stateBuffer);
/* The next device; 0 after the last one. */
VESK_EXPORT short VESK_API LkNext(int session, unsigned char *stateBuffer);
/* One pass with the caller's choices: resetState != 0 starts the enumeration over,
 * resetBus != 0 resets the bus first, command (low byte) 0xF0 all devices or 0xEC
 * devices in an alarm condition. */
VESK_EXPORT short VESK_API LkSearch(int session, unsigned char *stateBuffer, short resetState, short resetBus,
                                    short command);
/* As LkFirst and LkNext, for devices in an alarm condition only. */
VESK_EXPORT short VESK_API LkFirstAlarm(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkNextAlarm(int session, unsigned char *stateBuffer);
/* Makes the next LkNext start its enumeration at the family code (0..255). 1; 0 for
 * a code outside 0..255 (nothing changes); -200, -1. */
VESK_EXPORT short VESK_API LkFamilySearchSetup(int session, unsigned char *stateBuffer, short familyCode);
/* Makes the next LkNext skip the remaining devices of the current family. 1; -200,
 * -1. */
VESK_EXPORT short VESK_API LkSkipFamily(int session, unsigned char *stateBuffer);
/* direction != 0 saves the port's search position and current device into
 * `searchState` (VESK_SEARCH_STATE_SIZE bytes); direction 0 restores them, which
 * makes the saved device current (with automatic overdrive on, the port goes back
 * to normal speed). 1; 0 when the port has no room in the StateBuffer or the record
 * is null. */
VESK_EXPORT short VESK_API LkSearchState(int session, unsigned char *stateBuffer, short direction,
                                         unsigned char *searchState);

/* Device selection and ROM. Results besides those named: -200 no StateBuffer room
 * for the port or invalid session; -1 port not ready. */
/* With romBuffer[0] == 0, reads the current ROM number into the buffer; with any
 * other element 0, makes the buffer's ROM number the current device (the low 8 bits
 * of each element; with automatic overdrive on the port goes back to normal speed,
 * and an open program job of another device is abandoned). 1; -200 (also for a null
 * buffer; the buffer is then left alone). */
VESK_EXPORT short VESK_API LkRom(int session, unsigned char *stateBuffer, short *romBuffer);
/* Selects the current device: at overdrive speed when automatic overdrive is on and
 * the family allows it (falling back to normal speed once it fails), else at normal
 * speed. 1 selected; 0 not. */
VESK_EXPORT short VESK_API LkAccess(int session, unsigned char *stateBuffer);
/* Selects the current device at overdrive speed and leaves the port at overdrive.
 * 1 selected; 0 not; -9 ROM number unreadable; -17 the ROM bytes were not all
 * exchanged. */
VESK_EXPORT short VESK_API LkOverAccess(int session, unsigned char *stateBuffer);
/* Confirms that the current device is on the bus by a search pass along its ROM
 * number (LkStrongAlarmAccess: only while it is in an alarm condition). 1 it
 * answered; 0 not; -9 ROM number unreadable. */
VESK_EXPORT short VESK_API LkStrongAccess(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkStrongAlarmAccess(int session, unsigned char *stateBuffer);
/* mode 1: select devices at overdrive speed where possible; mode 0: not (the port
 * goes back to normal speed). 1; 0 for any other mode (nothing changes). */
VESK_EXPORT short VESK_API LkAutoOverDrive(int session, unsigned char *stateBuffer, short mode);

/*
 * Device memory of the current device. Results besides those named: -200 no
 * StateBuffer room for the port, invalid session or a null buffer; -1 port not
 * ready; -9 ROM number unreadable, family unknown, or a memory kind that does not
 * allow the operation; a negative block exchange result.
 */
/* Reads one page as it lies on the device: mode 0 a data page, mode 1 a status page.
 * The number of bytes placed in `buffer` (8, 32 or 40; give it 41 bytes); for the
 * EPROM kinds in mode 0, buffer[32] holds the page's replacement page (0: none).
 * -4 page beyond the device; -7 a CRC or address echo was wrong. */
#define VESK_PAGE_DATA 0    /* LkExtendedReadPage modes */
#define VESK_PAGE_STATUS 1
VESK_EXPORT short VESK_API LkExtendedReadPage(int session, unsigned char *stateBuffer, short page,
                                              unsigned char *buffer, short mode);
/* Reads the packet that starts at `page` into `buffer` (its data only). The packet
 * length (0..508); -5 longer than `lengthLimit` (nothing stored); -4 a read failed
 * (no selection, CRC of the packet, page beyond the device); -7; -10 the page is
 * redirected, buffer[0] holding the replacement page. */
VESK_EXPORT short VESK_API LkReadPacket(int session, unsigned char *stateBuffer, short page,
                                        unsigned char *buffer, short lengthLimit);
/* Writes `length` bytes (0..508) as a packet starting at `page` of a rewritable
 * device. The length; -6 the packet would go beyond the data memory; -4 a write,
 * copy or read-back failed; -7. */
VESK_EXPORT short VESK_API LkWritePacket(int session, unsigned char *stateBuffer, short page,
                                         unsigned char *data, short length);
/* Programs one byte of an EPROM device (statusFlag != 0: status memory) at
 * `address`. `groupSize` (2, 4 or 8) is the number of pulses tried at a time; the
 * library may lower it for a slow device. keepZeros != 0 allows bits the value has
 * at 1 to be 0 already. 1; -6 address beyond the memory; -11 a bit that must be 1
 * is 0 already; -4 the byte did not program; -7. */
VESK_EXPORT short VESK_API LkProgramByte(int session, unsigned char *stateBuffer, short value, short address,
                                         short statusFlag, short *groupSize, short keepZeros);
/* Programs `length` bytes (0..VESK_MAX_PROGRAM_BLOCK) of data memory from
 * `address`, then checks them by reading back. The length; -8 length outside the
 * range; -6; -4 the read-back differs; the first failing result of a byte. */
VESK_EXPORT short VESK_API LkProgramBlock(int session, unsigned char *stateBuffer, unsigned char *data,
                                          short length, short address, short *groupSize);

/*
 * Families. Both look up the current device's family code in the library's family
 * table. 1 filled; 0 the current ROM number cannot be read; -2 family not in the
 * table; -200 invalid session or a null pointer.
 */
/* Fills VESK_FAMILY_SPEC_SIZE bytes (the VESK_FAMILY_SPEC_ offsets). */
VESK_EXPORT short VESK_API GetFamilySpec(int session, unsigned char *stateBuffer, unsigned char *familySpec);
/* Fills VESK_FAMILY_DESCRIPTION_SIZE bytes (the VESK_DESCRIPTION_ offsets). */
VESK_EXPORT short VESK_API LkGetFamilySpec(int session, unsigned char *stateBuffer, unsigned char *description);

/* CRCs, version, configuration. */
/* The CRC of `length` bytes from `seed`: mode 0 CRC-8 (the seed's low byte), mode 1
 * CRC-16; no final inversion. A length of 0 or below gives the seed. -13 another
 * mode; -200 null data with bytes asked for. */
#define VESK_CRC8 0  /* LkCRC modes */
#define VESK_CRC16 1
VESK_EXPORT int   VESK_API LkCRC(short length, unsigned char *data, short seed, short mode);
/* Copies the version text and its zero into `buffer` (VESK_VERSION_BUFFER_SIZE
 * bytes). 1. */
VESK_EXPORT short VESK_API Get_Version(char *buffer);
/* Stores the library's open log stream (the C stream it writes to: it may be
 * flushed, never closed), or null when no log is open. 0. */
VESK_EXPORT short VESK_API LkGetDebugFileHandle(void **handle);
/* The port applications are told to use ("DefaultPortNum", "DefaultPortType"; 0 when
 * missing). 1 when the settings key opens; -2 when it does not (both set to 0). */
VESK_EXPORT short VESK_API LkReadDefaultPort(short *portNumber, short *portType);

/*
 * File system in the memory of the port's current device (docs/fs-format.md). Every
 * call works on the current device (the ROM number in the port's block) and, but
 * LkFormat, on the port's current directory. Rewritable memory kinds 1, 5, 6, 7, 8
 * and 10 are written directly; EPROM devices only inside a program job.
 *
 * FileEntry (VESK_FILE_ENTRY_SIZE bytes): 0..3 name (four characters of A-Z a-z 0-9
 * and space !#$%&'-@^_`{}~, stored upper case), 4 extension (0..99 files, 101 and
 * 102 one-page special files of kinds 6 and 10, 127 a directory), 5 start page,
 * 6 page count, 7 attribute (0; 1 read-only file; 2 directory with the flag),
 * 8..39 the page bitmap (listing) or, after LkCreateFile of a special file, its
 * page's 8 extra bytes in 8..15.
 * Handles 0..3 per port. Results below are VESK_OK or a count unless named;
 * every call also gives VESK_NO_SESSION (no block, no buffer, invalid session) and
 * the device check's VESK_FS_BUS_FAILED (port setup), VESK_FS_NOT_ALLOWED (family
 * unknown, ROM unreadable, kind without a file system) and VESK_FS_NO_JOB (EPROM
 * without a program job; writing calls); damaged structures give VESK_FS_DAMAGED
 * and bus failures VESK_FS_CHECK_FAILED, VESK_FS_WRITE_FAILED or VESK_FS_BUS_FAILED.
 */
#define VESK_FILE_ENTRY_SIZE 40
#define VESK_DIRECTORY_SET 0        /* LkChangeDirectory operations */
#define VESK_DIRECTORY_READ 1
#define VESK_DIRECTORY_MAKE 0       /* LkDirectoryMR operations */
#define VESK_DIRECTORY_REMOVE 1
#define VESK_PATH_BUFFER_SIZE 42    /* count, marker, 10 elements of 4 characters */

/* Reads (VESK_DIRECTORY_READ: path[0] = depth, path[1] = '\', then 4 characters per
 * element) or sets (VESK_DIRECTORY_SET) the current directory. A path to set: path[0]
 * the element count, path[1] '.' for relative to the current directory (else from the
 * root), then the elements; ". " is the directory itself, ".." its parent. Nothing
 * changes on failure. VESK_FS_PATH_NOT_FOUND: an element not found, a parent above
 * the root, another operation; VESK_FS_TOO_DEEP: beyond 10 levels. */
VESK_EXPORT short VESK_API LkChangeDirectory(int session, unsigned char *stateBuffer, short operation,
                                             unsigned char *path);
/* Starts a listing of the current directory: VESK_FS_ENTRY_FOUND with the first entry
 * ('.' in a sub-directory) in the FileEntry, VESK_NONE for an empty root. */
VESK_EXPORT short VESK_API LkFirstFile(int session, unsigned char *stateBuffer, unsigned char *fileEntry);
/* The next entry of the listing ('..' second in a sub-directory): VESK_OK; VESK_NONE at
 * the end (the next call starts over); VESK_FS_ENTRY_FOUND when it started the listing. */
VESK_EXPORT short VESK_API LkNextFile(int session, unsigned char *stateBuffer, unsigned char *fileEntry);
/* Opens a file of the current directory for reading (name and extension from the
 * FileEntry; the name is upper-cased in place). The handle 0..3; VESK_FS_BAD_NAME,
 * VESK_FS_NOT_ALLOWED (special extension on the wrong kind), VESK_FS_NO_FREE_HANDLE,
 * VESK_FS_NOT_FOUND. */
VESK_EXPORT short VESK_API LkOpenFile(int session, unsigned char *stateBuffer, unsigned char *fileEntry);
/* Reserves a handle for a new file and stores in *allowance the bytes that may be
 * written. Writes nothing. The handle 0..3; VESK_FS_BAD_NAME, VESK_FS_NOT_ALLOWED,
 * VESK_FS_EXISTS (in the directory or open), VESK_FS_NO_FREE_HANDLE, VESK_FS_FULL (no
 * top page left for a special file). */
VESK_EXPORT short VESK_API LkCreateFile(int session, unsigned char *stateBuffer, short *allowance,
                                        unsigned char *fileEntry);
/* Reads the whole file of an open handle into the buffer; size -1 asks for the length
 * only. The file's byte count; VESK_FS_BAD_HANDLE, VESK_FS_HANDLE_NOT_IN_USE,
 * VESK_FS_WRONG_USE (a handle from LkCreateFile), VESK_FS_BUFFER_TOO_SMALL (also any
 * negative size but -1). */
VESK_EXPORT short VESK_API LkReadFile(int session, unsigned char *stateBuffer, short handle,
                                      unsigned char *buffer, short size);
/* Gives a handle back: VESK_OK; VESK_FS_BAD_HANDLE (outside 0..3 or not in use). */
VESK_EXPORT short VESK_API LkCloseFile(int session, unsigned char *stateBuffer, short handle);
/* Writes the whole content of a file made by LkCreateFile, adds its entry to the
 * current directory and frees the handle. The length; VESK_FS_BAD_HANDLE,
 * VESK_FS_HANDLE_NOT_IN_USE, VESK_FS_HANDLE_FOR_READING, VESK_FS_BAD_OPERATION (append
 * file, negative length), VESK_FS_EXISTS (the name appeared meanwhile), VESK_FS_FULL. */
VESK_EXPORT short VESK_API LkWriteFile(int session, unsigned char *stateBuffer, short handle,
                                       unsigned char *data, short length);
/* Deletes a file of the current directory and frees its pages and every handle open on
 * it. VESK_FS_BAD_NAME (also a directory), VESK_FS_NOT_FOUND, VESK_FS_READ_ONLY. */
VESK_EXPORT short VESK_API LkDeleteFile(int session, unsigned char *stateBuffer, unsigned char *fileEntry);
/* Makes (VESK_DIRECTORY_MAKE) or removes (VESK_DIRECTORY_REMOVE) a sub-directory of the
 * current directory. VESK_FS_BAD_NAME, VESK_FS_BAD_OPERATION, VESK_FS_TOO_DEEP,
 * VESK_FS_EXISTS, VESK_FS_NOT_FOUND, VESK_FS_NOT_EMPTY, VESK_FS_FULL. */
VESK_EXPORT short VESK_API LkDirectoryMR(int session, unsigned char *stateBuffer, short operation, char *name);
/* Makes an empty file system on the current device; the current directory becomes the
 * root. VESK_FS_NOT_ALLOWED for a device the format cannot serve. */
VESK_EXPORT short VESK_API LkFormat(int session, unsigned char *stateBuffer);
/* Sets (1 on a file, 2 on a directory) or clears (0) the attribute flag of an entry of
 * the current directory. VESK_FS_BAD_NAME, VESK_FS_BAD_OPERATION (a value not allowed
 * for the entry), VESK_FS_NOT_FOUND. */
VESK_EXPORT short VESK_API LkAttribute(int session, unsigned char *stateBuffer, short attribute,
                                       unsigned char *fileEntry);
/* Gives the file of an open handle the FileEntry's name and extension and frees the
 * handle. VESK_FS_BAD_HANDLE, VESK_FS_BAD_NAME, VESK_FS_HANDLE_NOT_IN_USE,
 * VESK_FS_NOT_FOUND (a handle from LkCreateFile, or the file is no longer in the
 * current directory), VESK_FS_EXISTS (the new name exists; the handle is freed). */
VESK_EXPORT short VESK_API LkReNameFile(int session, unsigned char *stateBuffer, short handle,
                                        unsigned char *fileEntry);

/* EPROM devices (memory kinds 2, 3 and 4): program jobs and add files.
 *
 * The file calls never program an EPROM device directly. LkCreateProgramJob opens a
 * program job for the current device in the StateBuffer's job area (the buffer must
 * then be VESK_STATE_BUFFER_SIZE_WITH_JOBS bytes); while it is open, every write of the file
 * calls on that device (format, files, directories, attributes, renames, add files)
 * is collected in the job, and reads of the device see the collected changes. Without
 * a job for the current device the writing calls give VESK_FS_NO_JOB.
 * LkDoProgramJob then programs the job in one pass and closes it.
 *
 * An add file (extension 100) holds raw bytes at fixed positions of linked pages and
 * can grow by appends until it is terminated; terminated, it reads like any file. */

/* Opens a program job for the port's current device; an open job of this StateBuffer
 * (on any port) is dropped first. VESK_OK; VESK_NO_SESSION; VESK_FS_BAD_OPERATION (no
 * job area); VESK_FS_BUS_FAILED (port setup); VESK_BUS_NOT_ALLOWED (-9: family unknown
 * or ROM unreadable); VESK_FS_NOT_ALLOWED (not an EPROM device: no job stays open);
 * the bitmap read's failure. */
VESK_EXPORT short VESK_API LkCreateProgramJob(int session, unsigned char *stateBuffer);
/* Programs the open job into its device, which it makes current first, and closes the
 * job. Every device on the bus must be an EPROM device of a known family. Pages that
 * cannot take their new content in place are relocated to free pages and redirected.
 * The pass programs in-use bits first, then the content of pages nothing references
 * yet, then the changes that make the new state visible. Cut off at any point, a job
 * that changes one directory page leaves the old or the new state (at worst pages stay
 * marked in use that no file reaches). A job over several directories commits the
 * directories that gain entries before those that lose entries: a cut leaves every
 * file that exists before and after the job with its old or its new content, a file
 * the job moves in its old place, its new place or both (never neither, unless the job
 * moves files both ways between two directory pages), a file it creates absent or
 * complete, a file it deletes present or gone. Calling again with the same StateBuffer
 * completes the job.
 * VESK_OK; VESK_NO_SESSION; VESK_FS_NO_JOB; VESK_FS_WRONG_USE (the job's device cannot
 * be made current); the device check's failures; VESK_FS_NOT_EPROM (nothing
 * programmed); VESK_FS_FULL (not enough free pages, found before any programming);
 * VESK_FS_CANNOT_PROGRAM (a page or redirection that cannot be programmed as needed,
 * a damaged redirection chain); VESK_FS_CHECK_FAILED (a programming call's CRC or
 * echo); VESK_FS_BAD_OPERATION (another programming failure). A failure leaves the
 * job open. */
VESK_EXPORT short VESK_API LkDoProgramJob(int session, unsigned char *stateBuffer);
/* Writes `length` bytes into the add file of a handle (from LkCreateFile or
 * LkOpenFile, extension 100): operation 1 appends after the last written byte,
 * operation 0 writes at byte `offset`, each byte ANDed into what the file holds there
 * (a gap before the offset stays unwritten). A new file's directory entry is made by
 * the first call. Everything goes into the open program job. The length;
 * VESK_FS_BAD_HANDLE; VESK_FS_HANDLE_NOT_IN_USE; VESK_FS_BAD_OPERATION (not an add
 * file, another operation, a negative length or offset, no job area);
 * VESK_FS_ADD_FILE_CLOSED (terminated or damaged); VESK_FS_FULL (checked before any
 * byte; a page would be page 255); VESK_FS_NO_JOB. A failure writes nothing. */
VESK_EXPORT short VESK_API LkWriteAddFile(int session, unsigned char *stateBuffer, short handle, short operation,
                                          short offset, unsigned char *data, short length);
/* Terminates the add file named by the FileEntry (name and extension 100) in the
 * current directory: each page is to become a one-page packet, the chain ends, the
 * entry gets the page count; once programmed the file reads like any other and takes
 * no more bytes. A handle open on it is freed. VESK_OK; VESK_FS_BAD_NAME;
 * VESK_FS_NOT_FOUND; VESK_FS_ADD_FILE_CLOSED (already terminated, a page programmed
 * or redirected, a damaged chain); VESK_FS_NO_JOB. A failure changes nothing. */
VESK_EXPORT short VESK_API LkTerminateAddFile(int session, unsigned char *stateBuffer, unsigned char *fileEntry);

#ifdef __cplusplus
}
#endif

#endif /* VESK32_H */
