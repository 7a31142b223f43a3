// The scripted test driver: a port driver whose answers follow a script set by the
// test (script_control.h) and which logs every call the library makes. Build
// variants leave out chosen entries (see CMakeLists.txt).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "driver_export.h"
#include "support/scripted_driver/script_control.h"

namespace {

// ROM bits are numbered from byte 0, lowest bit first, which is the order in which the model puts
// them on the line.
struct Device {
  unsigned char rom[8];
  bool alarmed;
};

// ROM-level phases of the bus model after a reset.
enum class Phase { Idle, Command, Search, ReadRom, Match, Done };

// All that the driver's answers depend on. ScriptReset replaces the whole object, so a new field
// needs only a default initialiser here to be reset as well.
struct Script {
  std::deque<short> resets, bits, bytes, vantorCom;
  short validSession = 1;
  short portSetup = 1;
  bool startScripted = false;
  int startResult = 0;
  int speed = 0;
  std::string log;

  bool modelOn = false;
  std::vector<Device> devices;
  // Runs parallel to devices by index, so both must keep the same length.
  std::vector<bool> taking;  // devices still taking part in the current command
  Phase phase = Phase::Idle;
  int command = 0;
  int slot = 0;  // slot counter within the phase
};

// Created on first use and kept for as long as the module stays loaded, so state carries over
// until ScriptReset.
Script& S() {
  static Script script;
  return script;
}

// Callers log before they exchange a block, because the exchange overwrites the bytes sent with
// the bytes received.
void Log(const char* name, std::initializer_list<long> args, const unsigned char* block = nullptr, int length = 0) {
  std::string line = name;
  for (long a : args) line += " " + std::to_string(a);
  for (int i = 0; i < length; ++i) line += " " + std::to_string(block[i]);
  S().log += line + "\n";
}

// Index 10, for example, is bit 2 of rom[1].
bool RomBit(const Device& d, int index) { return (d.rom[index / 8] >> (index % 8)) & 1; }

// Line level of one bit of a bus where the named devices drive `bitOf` (0 pulls
// the line low) and the master sends `master`.
template <class BitOf>
int WiredAnd(int master, BitOf bitOf) {
  Script& s = S();
  int line = master;
  for (std::size_t i = 0; i < s.devices.size(); ++i) {
    // A single device driving 0 is enough to pull the line low, and a 0 from the master stays 0
    // whatever the devices drive.
    if (s.taking[i] && !bitOf(s.devices[i])) line = 0;
  }
  return line;
}

// Brings back each device that an earlier command had dropped, and starts collecting a new command
// byte.
void ModelReset() {
  Script& s = S();
  s.phase = Phase::Command;
  s.command = 0;
  s.slot = 0;
  s.taking.assign(s.devices.size(), true);
}

// Plays one time slot: takes the master's bit, returns the line level and moves the phase on when
// its last slot is done. The master's bit must be 0 or 1, as it is shifted into the command.
int ModelSlot(int master) {
  Script& s = S();
  switch (s.phase) {
    case Phase::Idle:
    case Phase::Done:
      return master;
    case Phase::Command: {
      // The command arrives lowest bit first: 0x33 comes as 1, 1, 0, 0, 1, 1, 0, 0.
      s.command |= master << s.slot;
      if (++s.slot == 8) {
        // From here the slot counter counts within the new phase, so it has to start at 0 again.
        s.slot = 0;
        switch (s.command) {
          case 0xF0: s.phase = Phase::Search; break;
          case 0xEC:
            s.phase = Phase::Search;
            // Devices without an alarm drop out before the first triplet. If none is alarmed,
            // nobody pulls the line and both read slots return the master's 1.
            for (std::size_t i = 0; i < s.devices.size(); ++i) s.taking[i] = s.devices[i].alarmed;
            break;
          case 0x33: s.phase = Phase::ReadRom; break;
          case 0x55:
          case 0x69: s.phase = Phase::Match; break;
          // Devices do nothing beyond the ROM level, so after any other command the master reads
          // back its own bits until the next reset.
          default: s.phase = Phase::Done; break;
        }
      }
      return master;
    }
    case Phase::Search: {
      // Each ROM bit takes three slots: slot 31 is step 1 of bit 10.
      const int index = s.slot / 3;
      const int step = s.slot % 3;
      int line = master;
      // Step 0 reads the bit and step 1 its complement. With the master sending 1, devices that
      // all hold 0 give 0 then 1, all holding 1 give 1 then 0, and a mix gives 0 then 0.
      if (step == 0) line = WiredAnd(master, [&](const Device& d) { return RomBit(d, index); });
      if (step == 1) line = WiredAnd(master, [&](const Device& d) { return !RomBit(d, index); });
      if (step == 2) {
        for (std::size_t i = 0; i < s.devices.size(); ++i) {
          // The master's third bit picks a branch; devices with the other value stay out until the
          // next reset.
          if (RomBit(s.devices[i], index) != (master != 0)) s.taking[i] = false;
        }
      }
      if (++s.slot == 3 * 64) s.phase = Phase::Done;
      return line;
    }
    case Phase::ReadRom: {
      const int index = s.slot;
      // Several devices answer at once, so the master reads the AND of their ROMs: family bytes
      // 0x28 and 0x22 read as 0x20.
      const int line = WiredAnd(master, [&](const Device& d) { return RomBit(d, index); });
      if (++s.slot == 64) s.phase = Phase::Done;
      return line;
    }
    case Phase::Match: {
      for (std::size_t i = 0; i < s.devices.size(); ++i) {
        // The devices only listen here, so the master's bit is returned unchanged while those that
        // differ drop out.
        if (RomBit(s.devices[i], s.slot) != (master != 0)) s.taking[i] = false;
      }
      if (++s.slot == 64) s.phase = Phase::Done;
      return master;
    }
  }
  return master;
}

short ResetResult() {
  Script& s = S();
  // The model is reset even if a queued result is returned below, so the next byte is taken as a
  // ROM command either way.
  if (s.modelOn) ModelReset();
  if (!s.resets.empty()) {
    const short r = s.resets.front();
    s.resets.pop_front();
    return r;
  }
  if (s.modelOn) return s.devices.empty() ? 0 : 1;
  return 1;
}

short BitResult(short bit) {
  Script& s = S();
  // A queued result bypasses the model: its phase and slot stay where they were. The same holds
  // for queued bytes.
  if (!s.bits.empty()) {
    const short r = s.bits.front();
    s.bits.pop_front();
    return r;
  }
  if (s.modelOn) return static_cast<short>(ModelSlot(bit & 1));
  return static_cast<short>(bit & 1);
}

short ByteResult(short byte) {
  Script& s = S();
  if (!s.bytes.empty()) {
    const short r = s.bytes.front();
    s.bytes.pop_front();
    return r;
  }
  const int sent = byte & 0xFF;
  if (!s.modelOn) return static_cast<short>(sent);
  int line = 0;
  // Eight slots, lowest bit first. Sending 0xFF leaves the line to the devices, so in the ReadRom
  // phase a single device of family 0x28 answers 0x28 first.
  for (int i = 0; i < 8; ++i) line |= ModelSlot((sent >> i) & 1) << i;
  return static_cast<short>(line);
}

// Exchanges a block the way the driver's own block entries do: byte by byte,
// stopping at a negative byte result.
[[maybe_unused]] short ExchangeBlock(unsigned char* block, short length) {
  for (short i = 0; i < length; ++i) {
    const short seen = ByteResult(block[i]);
    // Only a queued result can be negative, as the echo and the model give 0 to 255. Bytes already
    // exchanged stay overwritten in the block.
    if (seen < 0) return seen;
    block[i] = static_cast<unsigned char>(seen);
  }
  return length;
}

void CopyText(char* buffer, const char* text) {
  if (buffer != nullptr) std::strcpy(buffer, text);
}

}  // namespace

// ---- port driver entries ---------------------------------------------------------

VESK_DRIVER_EXPORT int VESK_API LkExtendedStartSession(short portNumber, short portType, int* options) {
  if (options != nullptr) {
    Log("LkExtendedStartSession", {portNumber, portType, *options});
  } else {
    Log("LkExtendedStartSession", {portNumber, portType});
  }
  if (S().startScripted) return S().startResult;
  // Type 7 and number 2 give 0x72, which is 114 in the log. Only the low four bits of each are
  // kept.
  return ((portType & 0x0F) << 4) | (portNumber & 0x0F);
}

VESK_DRIVER_EXPORT short VESK_API LkSetup(int session) {
  Log("LkSetup", {session});
  return 1;
}

VESK_DRIVER_EXPORT short VESK_API LkTouchByte(int session, short byte) {
  Log("LkTouchByte", {session, byte});
  return ByteResult(byte);
}

VESK_DRIVER_EXPORT short VESK_API LkTouchReset(int session) {
  Log("LkTouchReset", {session});
  return ResetResult();
}

VESK_DRIVER_EXPORT short VESK_API LkTouchBit(int session, short bit) {
  Log("LkTouchBit", {session, bit});
  return BitResult(bit);
}

VESK_DRIVER_EXPORT short VESK_API LkClose(int session) {
  Log("LkClose", {session});
  return 1;
}

VESK_DRIVER_EXPORT short VESK_API LkPortSetup(int session) {
  Log("LkPortSetup", {session});
  return S().portSetup;
}

VESK_DRIVER_EXPORT short VESK_API LkEndSession(int session) {
  Log("LkEndSession", {session});
  return 1;
}

VESK_DRIVER_EXPORT short VESK_API LkValidSession(int session) {
  Log("LkValidSession", {session});
  return S().validSession;
}

VESK_DRIVER_EXPORT short VESK_API LkGetVersion(char* buffer) {
  Log("LkGetVersion", {});
  CopyText(buffer, "scripted test driver 1.0");
  return 1;
}

#ifndef VESK_SCRIPTED_NO_ADAPTER_SPEC
VESK_DRIVER_EXPORT short VESK_API LkGetAdapterSpec(int session, char* buffer) {
  Log("LkGetAdapterSpec", {session});
  CopyText(buffer, "scripted adapter");
  return 1;
}
#endif

VESK_DRIVER_EXPORT short VESK_API LkProgramPulse(int session) {
  Log("LkProgramPulse", {session});
  return 1;
}

VESK_DRIVER_EXPORT short VESK_API LkLine(int session, int value) {
  Log("LkLine", {session, value});
  return 1;
}

VESK_DRIVER_EXPORT short VESK_API LkVantorLevel(int session, short operation, short level, short prime) {
  Log("LkVantorLevel", {session, operation, level, prime});
  return 1;
}

#ifndef VESK_SCRIPTED_NO_VANTOR_COM
VESK_DRIVER_EXPORT short VESK_API LkVantorCom(int session, short operation, short speed) {
  Log("LkVantorCom", {session, operation, speed});
  Script& s = S();
  short answer = 1;
  // Operation 0 sets the speed, with any nonzero value stored as 1; other operations read it. The
  // queue is consulted afterwards, so a queued answer does not stop the change.
  if (operation == 0) {
    s.speed = speed != 0 ? 1 : 0;
  } else {
    answer = static_cast<short>(s.speed);
  }
  if (!s.vantorCom.empty()) {
    answer = s.vantorCom.front();
    s.vantorCom.pop_front();
  }
  return answer;
}
#endif

#ifndef VESK_SCRIPTED_NO_BLOCK_STREAM
VESK_DRIVER_EXPORT short VESK_API LkBlockStream(int session, unsigned char* block, short length) {
  Log("LkBlockStream", {session, length}, block, length);
  // The call is already logged at this point, but a refused length consumes no queued bytes and
  // does not move the model.
  if (length < 0 || length > VESK_MAX_BLOCK) return -8;
  return ExchangeBlock(block, length);
}
#endif

#ifdef VESK_SCRIPTED_OWN_BLOCK_IO
VESK_DRIVER_EXPORT short VESK_API LkBlockIO(int session, unsigned char* block, short length) {
  Log("LkBlockIO", {session, length}, block, length);
  if (length < 0 || length > VESK_MAX_BLOCK) return -8;
  // The reset is part of this entry: it takes a result from the reset queue but logs no
  // LkTouchReset line.
  const short reset = ResetResult();
  // Results 1 and 2 let the block go ahead; any other ends the call before a byte is exchanged.
  if (reset != 1 && reset != 2) return -7;
  return ExchangeBlock(block, length);
}
#endif

// ---- control entries --------------------------------------------------------------

namespace {
// Appends, so repeated calls add up and results are handed out in the order queued.
void Queue(std::deque<short>& queue, const short* values, int count) {
  for (int i = 0; i < count; ++i) queue.push_back(values[i]);
}
}  // namespace

VESK_DRIVER_EXPORT void VESK_API ScriptReset(void) { S() = Script{}; }

VESK_DRIVER_EXPORT void VESK_API ScriptQueueResets(const short* values, int count) {
  Queue(S().resets, values, count);
}
VESK_DRIVER_EXPORT void VESK_API ScriptQueueBits(const short* values, int count) { Queue(S().bits, values, count); }
VESK_DRIVER_EXPORT void VESK_API ScriptQueueBytes(const short* values, int count) {
  Queue(S().bytes, values, count);
}
VESK_DRIVER_EXPORT void VESK_API ScriptQueueVantorCom(const short* values, int count) {
  Queue(S().vantorCom, values, count);
}
VESK_DRIVER_EXPORT void VESK_API ScriptSetValidSession(short value) { S().validSession = value; }
VESK_DRIVER_EXPORT void VESK_API ScriptSetPortSetup(short value) { S().portSetup = value; }
VESK_DRIVER_EXPORT void VESK_API ScriptSetStartResult(int handle) {
  // A separate flag lets every handle value be scripted, 0 and negative ones included. It holds
  // until ScriptReset.
  S().startScripted = true;
  S().startResult = handle;
}
VESK_DRIVER_EXPORT void VESK_API ScriptSetSpeed(int speed) { S().speed = speed; }
VESK_DRIVER_EXPORT int VESK_API ScriptSpeed(void) { return S().speed; }

VESK_DRIVER_EXPORT int VESK_API ScriptAddDevice(const unsigned char* rom, int alarmed) {
  Script& s = S();
  Device d{};
  std::memcpy(d.rom, rom, sizeof d.rom);
  d.alarmed = alarmed != 0;
  s.devices.push_back(d);
  // Keeps taking as long as devices. The new device joins in at the next reset, not in the middle
  // of a command.
  s.taking.push_back(false);
  s.modelOn = true;
  return static_cast<int>(s.devices.size());
}

VESK_DRIVER_EXPORT void VESK_API ScriptClearDevices(void) {
  Script& s = S();
  s.devices.clear();
  s.taking.clear();
  s.modelOn = false;
  // Devices added later turn the model on again, and Idle makes it echo the master until a reset.
  s.phase = Phase::Idle;
}

VESK_DRIVER_EXPORT int VESK_API ScriptReadLog(char* buffer, int room) {
  const std::string& log = S().log;
  if (buffer != nullptr && room > 0) {
    // One byte of room is kept for the terminator, so a room of 1 yields just an empty string.
    const std::size_t n = std::min(log.size(), static_cast<std::size_t>(room - 1));
    std::memcpy(buffer, log.data(), n);
    buffer[n] = '\0';
  }
  // The full length is returned even when the copy was cut or the buffer is null, so a caller can
  // size its buffer first.
  return static_cast<int>(log.size());
}

VESK_DRIVER_EXPORT void VESK_API ScriptClearLog(void) { S().log.clear(); }
