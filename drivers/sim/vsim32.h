/*
 * vsim32.h - control interface of the simulated bus port driver (VSIM32.DLL,
 * libvsim32.so).
 *
 * Besides the port driver entries (Lk...), the simulator exports the Vsim...
 * entries below. Tests, benchmarks and tools look them up by name in the loaded
 * driver (GetProcAddress / dlsym); the function pointer types below match them.
 * Every entry uses VESK_API (__stdcall on 32-bit Windows) and the C ABI.
 *
 * Ports are numbered 0..15, each its own bus. Devices on a bus are numbered from 0
 * in the order they were added (the order of the bus file). drivers/sim/README.md
 * describes the behaviour behind every entry.
 */
#ifndef VSIM32_H
#define VSIM32_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VSIM_API __stdcall
#else
#define VSIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the control entries (values >= 0 are successes, counts or indexes). */
#define VSIM_OK 1
#define VSIM_ERROR_PORT (-1)     /* port number outside 0..15 */
#define VSIM_ERROR_DEVICE (-2)   /* no device with that index */
#define VSIM_ERROR_ARGUMENT (-3) /* null pointer, unknown area or fault kind, bad ROM number */
#define VSIM_ERROR_FILE (-4)     /* bus file missing, malformed or not writable: see VsimLastError */
#define VSIM_ERROR_RANGE (-5)    /* offset and length beyond the memory area */

/* Memory areas of a device (VsimReadMemory, VsimWriteMemory, VsimMemorySize). */
#define VSIM_AREA_DATA 0   /* data memory: page count x page length bytes */
#define VSIM_AREA_STATUS 1 /* status memory: status page count x 8 bytes (EPROM kinds) */
#define VSIM_AREA_EXTRA 2  /* the 8 extra bytes per page of memory kinds 6 and 10 */

/* Flags of VsimAddDeviceRom. */
#define VSIM_ADD_ALLOW_BAD_CRC 1        /* keep a ROM number whose CRC-8 byte is wrong */
#define VSIM_ADD_ALLOW_UNKNOWN_FAMILY 2 /* a family the simulator has no model for: ROM only */

/* Fault kinds (VsimFault.kind). "count" limits how often a fault strikes: 0 = every
 * time until cleared. Bus-wide faults ignore "device". */
#define VSIM_FAULT_NO_PRESENCE 1       /* resets find no device (result 0) */
#define VSIM_FAULT_RESET_AGAIN 2       /* resets give 3 */
#define VSIM_FAULT_PORT_SHORTED 3      /* resets give 4 */
#define VSIM_FAULT_FLIP_SLOT 4         /* the slot with index "value" (counted from the setting) is flipped */
#define VSIM_FAULT_FLIP_RATE 5         /* each slot flipped with probability "value" per million, "seed" */
#define VSIM_FAULT_POWER_LOSS 6        /* power is lost after "value" more slots (until cleared) */
#define VSIM_FAULT_PORT_SETUP 7        /* LkPortSetup gives 0 */
#define VSIM_FAULT_CORRUPT_CRC 8       /* device: its next "count" CRC bytes are sent inverted */
#define VSIM_FAULT_SLOW_PROGRAM 9      /* device: a pulse programs at most "value" bits of a byte */
#define VSIM_FAULT_STUCK_BYTE 10       /* device: the byte at address "value" (status memory when
                                        * "status_memory" is 1) does not program */
#define VSIM_FAULT_DROP_AFTER_RESETS 11 /* device: drops off the bus after "value" more resets */
#define VSIM_FAULT_COPY_FAILS 12       /* device: its next "count" scratchpad copies do not complete */
#define VSIM_FAULT_POWER_LOSS_PULSES 13 /* power is lost just before the pulse after "value" more
                                         * program pulses (until cleared) */

typedef struct VsimFault {
  int32_t kind;
  int32_t device;        /* device index for device faults */
  int32_t count;         /* how many times it strikes; 0 = until cleared */
  int32_t value;         /* slot index, rate, slots, bits per pulse, address or resets (see kind) */
  uint32_t seed;         /* VSIM_FAULT_FLIP_RATE: seed of the repeatable random sequence */
  int32_t status_memory; /* VSIM_FAULT_STUCK_BYTE: 1 = the address is in status memory */
} VsimFault;

/* Counters of one port since the bus was loaded or the counters were reset. */
typedef struct VsimCounters {
  uint64_t resets_normal;      /* resets at normal speed */
  uint64_t resets_overdrive;   /* resets at overdrive speed */
  uint64_t slots_normal;       /* time slots at normal speed */
  uint64_t slots_overdrive;    /* time slots at overdrive speed */
  uint64_t touch_bytes;        /* LkTouchByte calls (8 slots each) */
  uint64_t touch_bits;         /* LkTouchBit calls */
  uint64_t program_pulses;     /* LkProgramPulse calls */
  uint64_t level_holds;        /* times the line was raised to level 1 */
  uint64_t block_io_calls;     /* the driver's own LkBlockIO (build variant vsim32b) */
  uint64_t block_stream_calls; /* the driver's own LkBlockStream (build variant vsim32b) */
  uint64_t copies_completed;   /* scratchpad copies that changed device memory */
  uint64_t bytes_programmed;   /* EPROM bytes changed by a program pulse */
  uint64_t bus_time_ns;        /* resets, slots and pulses at the timings of the README */
} VsimCounters;

/* Process-wide text of the last failure (bus file errors above all). Copies at most
 * size - 1 bytes and a terminating zero; returns the full length of the text. */
int VSIM_API VsimLastError(char* buffer, int size);

/* Loads a bus file into the port; the file becomes the port's backing file (memory
 * changes are written back to it). */
int VSIM_API VsimLoadBus(int port, const char* path);
/* Writes the port's bus to path (null: to its backing file), under the lock of the
 * file written. Atomic: a temporary file beside the target, then a rename. */
int VSIM_API VsimSaveBus(int port, const char* path);
/* Empties the port: no devices, no faults, counters 0, no backing file. */
int VSIM_API VsimClearBus(int port);
/* Loads the built-in default bus into the port (in memory, no backing file). */
int VSIM_API VsimLoadDefaultBus(int port);
/* Writes back pending changes, then takes the port's bus from its configured source
 * again (VSIM32_BUS, VSIM32_BUS_DIR or the default bus, as at a first session start). */
int VSIM_API VsimReloadBus(int port);

/* The entries that change a bus with a backing file (adding, removing, attaching a
 * device, its alarm state, its memory) are, outside a session, a turn at the file of
 * their own: they wait for the file's lock, take the bus from the file again when
 * another process replaced it, and write the bus back before they return
 * (VSIM_ERROR_FILE when that fails). drivers/sim/README.md, Write-back, tells more. */

/* Adds a device; returns its index. The ROM number is family, 48-bit serial (byte 1
 * the least significant) and the CRC-8. */
int VSIM_API VsimAddDevice(int port, int family, uint64_t serial);
int VSIM_API VsimAddDeviceRom(int port, const unsigned char* rom, int flags);
int VSIM_API VsimRemoveDevice(int port, int device);
int VSIM_API VsimDeviceCount(int port);
int VSIM_API VsimGetDeviceRom(int port, int device, unsigned char* rom);
/* Takes the device off the bus (attached 0) or puts it back (1); memory is kept. */
int VSIM_API VsimAttachDevice(int port, int device, int attached);
/* The device's speed: 0 normal, 1 overdrive. */
int VSIM_API VsimGetDeviceSpeed(int port, int device);

int VSIM_API VsimSetAlarm(int port, int device, int alarm);
int VSIM_API VsimGetAlarm(int port, int device);

/* Memory images: returns the number of bytes copied. */
int VSIM_API VsimMemorySize(int port, int device, int area);
int VSIM_API VsimReadMemory(int port, int device, int area, int offset, unsigned char* buffer, int length);
int VSIM_API VsimWriteMemory(int port, int device, int area, int offset, const unsigned char* buffer,
                             int length);

int VSIM_API VsimGetCounters(int port, VsimCounters* counters);
int VSIM_API VsimResetCounters(int port);

int VSIM_API VsimSetFault(int port, const VsimFault* fault);
int VSIM_API VsimClearFaults(int port);

/* Function pointer types for lookups by name. */
typedef int(VSIM_API* VsimLastErrorFunction)(char*, int);
typedef int(VSIM_API* VsimLoadBusFunction)(int, const char*);
typedef int(VSIM_API* VsimSaveBusFunction)(int, const char*);
typedef int(VSIM_API* VsimClearBusFunction)(int);
typedef int(VSIM_API* VsimLoadDefaultBusFunction)(int);
typedef int(VSIM_API* VsimReloadBusFunction)(int);
typedef int(VSIM_API* VsimAddDeviceFunction)(int, int, uint64_t);
typedef int(VSIM_API* VsimAddDeviceRomFunction)(int, const unsigned char*, int);
typedef int(VSIM_API* VsimRemoveDeviceFunction)(int, int);
typedef int(VSIM_API* VsimDeviceCountFunction)(int);
typedef int(VSIM_API* VsimGetDeviceRomFunction)(int, int, unsigned char*);
typedef int(VSIM_API* VsimAttachDeviceFunction)(int, int, int);
typedef int(VSIM_API* VsimGetDeviceSpeedFunction)(int, int);
typedef int(VSIM_API* VsimSetAlarmFunction)(int, int, int);
typedef int(VSIM_API* VsimGetAlarmFunction)(int, int);
typedef int(VSIM_API* VsimMemorySizeFunction)(int, int, int);
typedef int(VSIM_API* VsimReadMemoryFunction)(int, int, int, int, unsigned char*, int);
typedef int(VSIM_API* VsimWriteMemoryFunction)(int, int, int, int, const unsigned char*, int);
typedef int(VSIM_API* VsimGetCountersFunction)(int, VsimCounters*);
typedef int(VSIM_API* VsimResetCountersFunction)(int);
typedef int(VSIM_API* VsimSetFaultFunction)(int, const VsimFault*);
typedef int(VSIM_API* VsimClearFaultsFunction)(int);

#ifdef __cplusplus
}
#endif

#endif /* VSIM32_H */
