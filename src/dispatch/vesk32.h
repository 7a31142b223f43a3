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

#ifdef __cplusplus
}
#endif

#endif /* VESK32_H */
