/*
 * vser32.h - diagnostic interface of the serial line port driver (VSER32.DLL,
 * libvser32.so).
 *
 * Besides the port driver entries (Lk...), the driver exports the Vser... entries
 * below; programs look them up by name in the loaded driver. Every entry uses the C
 * ABI and VSER_API (__stdcall on 32-bit Windows). drivers/serial/README.md
 * describes the circuit, the line code and the settings.
 */
#ifndef VSER32_H
#define VSER32_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VSER_API __stdcall
#else
#define VSER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What one port's line has done since its device was opened (or last reset). */
typedef struct VserCounters {
  uint64_t resets;        /* reset bytes sent at 9600 Bd */
  uint64_t slots;         /* slot bytes sent at 115200 Bd */
  uint64_t runs;          /* runs of line bytes written as one (a reset, a byte, a block) */
  uint64_t write_calls;   /* system calls that wrote to the device */
  uint64_t read_calls;    /* system calls that read echoes */
  uint64_t rate_changes;  /* line rate switches between reset and slot rate */
  uint64_t line_errors;   /* runs that failed: no echo, short echo, impossible echo */
} VserCounters;

/* How the line of one port behaves, as the driver last saw it. */
typedef struct VserLineStatus {
  uint64_t failures;      /* primitives that failed on the line since the driver was loaded: no echo,
                             short or impossible echoes, a device that hung up, a shorted reset */
  int32_t last_reset;     /* result of the port's last reset: 1 presence, 0 no device, 4 shorted,
                             negative: the reset failed (VserLastError says why); 0 before the first */
  int32_t round_trip_us;  /* the round trip of the first reset since the device was opened (one run,
                             write to last echo), in microseconds; -1 not measured yet */
  int32_t low_latency;    /* the device's low-latency mode: 1 on, 0 off, -1 the system has none for it */
  int32_t latency_timer_ms; /* the adapter's latency timer as the system shows it; -1 not shown */
  char latency_note[160]; /* what the driver did about latency, or what to set; ends in 0 */
} VserLineStatus;

/* The text of the last failure on `port` (0..15): a device that could not be opened,
 * a line that did not echo. Returns the text's length (0: no failure), or -1 for a
 * bad port number or buffer (VESK_BUS_PORT_FAULT). The text is cut to fit `size` and
 * always ends in 0. */
typedef int(VSER_API* VserLastErrorFunction)(int port, char* buffer, int size);
/* Copies the counters of `port`; 1 (VESK_OK), or -1 (VESK_BUS_PORT_FAULT) for a bad
 * port number or a null pointer. */
typedef int(VSER_API* VserGetCountersFunction)(int port, VserCounters* counters);
typedef int(VSER_API* VserResetCountersFunction)(int port);
/* Copies the line status of `port`; 1 (VESK_OK), or -1 (VESK_BUS_PORT_FAULT) for a bad
 * port number or a null pointer. */
typedef int(VSER_API* VserGetLineStatusFunction)(int port, VserLineStatus* status);

#ifdef __cplusplus
}
#endif

#endif /* VSER32_H */
