/*
 * vesk32.h - public interface of the VESK32 Vantor bus driver library.
 *
 * Every export uses the __stdcall convention on 32-bit Windows (VESK_API) and the
 * platform's C convention elsewhere. Arguments travel as 32-bit words; 16-bit
 * values are declared `short` and are sign-extended. Results are signed 16-bit
 * values except the two session starts (32-bit session handle or error) and
 * LkCRC (signed 32 bits). Usable from C89 upwards and from C++.
 *
 * Session handle: bits 4..7 the port type (0..15), bits 0..3 the port number.
 * StateBuffer: a caller-owned work buffer of VESK_STATE_BUFFER_SIZE bytes
 * (VESK_STATE_BUFFER_SIZE_WITH_JOBS with program jobs); clear it before first use.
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

/* Sizes of the caller-owned records. */
#define VESK_STATE_BUFFER_SIZE 2499
#define VESK_STATE_BUFFER_SIZE_WITH_JOBS 11531
#define VESK_SEARCH_STATE_SIZE 11   /* ROM number, last discrepancy, last family discrepancy, last-device flag */
#define VESK_ROM_BUFFER_ELEMENTS 8  /* short[8], element i holds ROM byte i in its low 8 bits */
#define VESK_VERSION_BUFFER_SIZE 43
#define VESK_FAMILY_SPEC_SIZE 6
#define VESK_FAMILY_DESCRIPTION_SIZE 114
#define VESK_MAX_BLOCK 1024
#define VESK_MAX_PACKET 508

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

/* Session options word (argument of LkExtendedStartSession). */
#define VESK_OPTION_KEEP_SPEED 4    /* bit 2: the session start does not change the port speed */

/* Sessions and bus primitives, forwarded to the port driver of the session's port type. */
VESK_EXPORT int   VESK_API LkStartSession(short portDescriptor);
VESK_EXPORT int   VESK_API LkExtendedStartSession(short portNumber, short portType, int *sessionOptions);
VESK_EXPORT short VESK_API LkGetTypeVersion(short portType, char *buffer);
VESK_EXPORT short VESK_API LkSetup(int session);
VESK_EXPORT short VESK_API LkTouchByte(int session, short byteValue);
VESK_EXPORT short VESK_API LkTouchReset(int session);
VESK_EXPORT short VESK_API LkTouchBit(int session, short bitValue);
VESK_EXPORT short VESK_API LkClose(int session);
VESK_EXPORT short VESK_API LkProgramPulse(int session);
VESK_EXPORT short VESK_API LkPortSetup(int session);
VESK_EXPORT short VESK_API LkLine(int session, int value);
VESK_EXPORT short VESK_API LkVantorCom(int session, short operation, short speed);
VESK_EXPORT short VESK_API LkVantorLevel(int session, short operation, short level, short prime);
VESK_EXPORT short VESK_API LkEndSession(int session);
VESK_EXPORT short VESK_API LkValidSession(int session);
VESK_EXPORT short VESK_API LkGetAdapterSpec(int session, char *buffer);

/* Block exchange. */
VESK_EXPORT short VESK_API LkBlockIO(int session, unsigned char *block, short length);
VESK_EXPORT short VESK_API LkBlockStream(int session, unsigned char *block, short length);

/* Device search. */
VESK_EXPORT short VESK_API LkFirst(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkNext(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkSearch(int session, unsigned char *stateBuffer, short resetState, short resetBus,
                                    short command);
VESK_EXPORT short VESK_API LkFirstAlarm(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkNextAlarm(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkFamilySearchSetup(int session, unsigned char *stateBuffer, short familyCode);
VESK_EXPORT short VESK_API LkSkipFamily(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkSearchState(int session, unsigned char *stateBuffer, short direction,
                                         unsigned char *searchState);

/* Device selection and ROM. */
VESK_EXPORT short VESK_API LkRom(int session, unsigned char *stateBuffer, short *romBuffer);
VESK_EXPORT short VESK_API LkAccess(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkOverAccess(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkStrongAccess(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkStrongAlarmAccess(int session, unsigned char *stateBuffer);
VESK_EXPORT short VESK_API LkAutoOverDrive(int session, unsigned char *stateBuffer, short mode);

/* Device memory. */
VESK_EXPORT short VESK_API LkExtendedReadPage(int session, unsigned char *stateBuffer, short page,
                                              unsigned char *buffer, short mode);
VESK_EXPORT short VESK_API LkReadPacket(int session, unsigned char *stateBuffer, short page,
                                        unsigned char *buffer, short lengthLimit);
VESK_EXPORT short VESK_API LkWritePacket(int session, unsigned char *stateBuffer, short page,
                                         unsigned char *data, short length);
VESK_EXPORT short VESK_API LkProgramByte(int session, unsigned char *stateBuffer, short value, short address,
                                         short statusFlag, short *groupSize, short keepZeros);
VESK_EXPORT short VESK_API LkProgramBlock(int session, unsigned char *stateBuffer, unsigned char *data,
                                          short length, short address, short *groupSize);

/* Families: familySpec receives VESK_FAMILY_SPEC_SIZE bytes, description VESK_FAMILY_DESCRIPTION_SIZE. */
VESK_EXPORT short VESK_API GetFamilySpec(int session, unsigned char *stateBuffer, unsigned char *familySpec);
VESK_EXPORT short VESK_API LkGetFamilySpec(int session, unsigned char *stateBuffer, unsigned char *description);

/* CRCs, version, configuration. */
VESK_EXPORT int   VESK_API LkCRC(short length, unsigned char *data, short seed, short mode);
VESK_EXPORT short VESK_API Get_Version(char *buffer);
VESK_EXPORT short VESK_API LkGetDebugFileHandle(void **handle);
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
 * yet, then the changes that make the new state visible: cut off at any point, the
 * device shows the old or the new state (at worst pages stay marked in use that no
 * file reaches), and calling again with the same StateBuffer completes the job.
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
