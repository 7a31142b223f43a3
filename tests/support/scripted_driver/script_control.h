// Control entries of the scripted test driver. A test loads the driver file a
// second time (the platform hands back the library that the bus library loaded),
// looks these entries up by name and scripts what the driver answers.
//
// What the driver answers when a queue is empty:
//   LkTouchReset  the bus model's presence (1 with devices, 0 when the model has
//                 none left), or 1 while no device was ever added;
//   LkTouchBit    the bus model's line, or the bit sent;
//   LkTouchByte   the bus model's line byte, or the byte sent (echo);
//   LkVantorCom   (1, x): the current speed; (0, s): sets speed s and answers 1.
// A queued LkVantorCom result replaces the answer; a set still changes the speed.
//
// The bus model is a wired-AND bus of ROM-level devices: after a reset the first
// byte is the ROM command; 0xF0 and 0xEC (alarmed devices only) run the search's
// bit triplets, 0x33 drives the ROM number of every device (wired-AND), 0x55 and
// 0x69 let the devices whose ROM bits match stay selected. Devices have no memory.
//
// Every call the library makes is logged as one line: the entry name and its
// arguments in decimal, the session included (blocks: session, length, then each
// byte sent); LkExtendedStartSession logs the options word when there is one.
#pragma once

#include "dispatch/vesk32.h"

extern "C" {
typedef void(VESK_API* ScriptResetFn)(void);
typedef void(VESK_API* ScriptQueueFn)(const short* values, int count);
typedef void(VESK_API* ScriptSetShortFn)(short value);
typedef void(VESK_API* ScriptSetSpeedFn)(int speed);
typedef int(VESK_API* ScriptSpeedFn)(void);
typedef void(VESK_API* ScriptSetStartResultFn)(int handle);
typedef int(VESK_API* ScriptAddDeviceFn)(const unsigned char* rom, int alarmed);
typedef int(VESK_API* ScriptReadLogFn)(char* buffer, int room);
}

// Entry names, each of the type beside it:
//   ScriptReset            ScriptResetFn      queues, log, results, speed and devices back to defaults
//   ScriptQueueResets      ScriptQueueFn      results of LkTouchReset
//   ScriptQueueBits        ScriptQueueFn      results of LkTouchBit
//   ScriptQueueBytes       ScriptQueueFn      results of LkTouchByte (also the bytes of the driver's own blocks)
//   ScriptQueueVantorCom   ScriptQueueFn      results of LkVantorCom
//   ScriptSetValidSession  ScriptSetShortFn   result of LkValidSession (default 1)
//   ScriptSetPortSetup     ScriptSetShortFn   result of LkPortSetup (default 1)
//   ScriptSetStartResult   ScriptSetStartResultFn  what LkExtendedStartSession answers from now on
//                                             (default: the handle (type << 4) | number)
//   ScriptSetSpeed         ScriptSetSpeedFn   the port's speed without a logged call
//   ScriptSpeed            ScriptSpeedFn      the port's speed: 0 normal, 1 overdrive
//   ScriptAddDevice        ScriptAddDeviceFn  adds a device to the bus model; returns the count
//   ScriptClearDevices     ScriptResetFn      empties the bus model and turns it off
//   ScriptReadLog          ScriptReadLogFn    copies the log (zero-terminated, cut to room); returns its length
//   ScriptClearLog         ScriptResetFn      empties the log
