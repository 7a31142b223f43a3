// Bus files: the round trip of a bus, the refusal of malformed files, the
// configuration of each port's source and the write-back of memory changes.
#include "bus_file.h"

#include <algorithm>

#include "sim_master.h"
#include "test_files.h"

namespace vsim::test {
namespace {

// The simulator keeps one bus per port number, so tests on this port each set up their own
// contents first and don't rely on what an earlier test left.
constexpr int kPort = 3;

std::string Path(const std::filesystem::path& p) { return p.string(); }

TEST(BusFile, RoundTripKeepsDevicesAlarmsImagesAndFaults) {
  const auto folder = FreshFolder("round-trip");
  const std::string file = Path(folder / "bus.json");
  {
    SimMaster bus(kPort);
    // Devices are numbered in the order they are added: this one is 0, the next 1, the third 2.
    // The checks after the load use these numbers directly, so saving and loading must keep the
    // order.
    const int eprom = bus.Add(0x0B, 0x0102);
    const int nvram = bus.Add(0x1A, 0x0304);
    bus.Add(0x10, 0x0506);
    ASSERT_EQ(control::VsimSetAlarm(kPort, 2, 1), VSIM_OK);
    // The three bytes are read back from three areas, a different one each time. The 0x00 matters
    // because a lost byte would not show as zero where memory starts as 0xFF.
    const unsigned char data[3] = {0x12, 0x00, 0xAB};
    ASSERT_EQ(control::VsimWriteMemory(kPort, eprom, VSIM_AREA_DATA, 100, data, 3), 3);
    ASSERT_EQ(control::VsimWriteMemory(kPort, eprom, VSIM_AREA_STATUS, 256, data, 3), 3);
    ASSERT_EQ(control::VsimWriteMemory(kPort, nvram, VSIM_AREA_EXTRA, 8, data, 3), 3);
    ASSERT_EQ(control::VsimAttachDevice(kPort, nvram, 0), VSIM_OK);
    // Armed for two resets. The count is saved with the bus, so after the load the first two
    // resets return 3 and the third is normal again.
    bus.Fault(VSIM_FAULT_RESET_AGAIN, -1, 2);
    bus.Fault(VSIM_FAULT_STUCK_BYTE, eprom, 0, 77, 0, 1);
    ASSERT_EQ(control::VsimSaveBus(kPort, file.c_str()), VSIM_OK);
  }
  ASSERT_FALSE(std::filesystem::exists(file + ".tmp")) << "no temporary file is left behind";
  // The SimMaster has gone out of scope, and the state checked from here on has to come from the
  // file.
  ASSERT_EQ(control::VsimLoadBus(kPort, file.c_str()), VSIM_OK);
  ASSERT_EQ(control::VsimDeviceCount(kPort), 3);
  RomNumber rom{};
  ASSERT_EQ(control::VsimGetDeviceRom(kPort, 0, rom.data()), VSIM_OK);
  EXPECT_EQ(rom, MakeRom(0x0B, 0x0102));
  EXPECT_EQ(control::VsimGetAlarm(kPort, 2), 1);
  EXPECT_EQ(control::VsimGetAlarm(kPort, 0), 0);
  unsigned char back[3];
  ASSERT_EQ(control::VsimReadMemory(kPort, 0, VSIM_AREA_DATA, 100, back, 3), 3);
  EXPECT_EQ(back[2], 0xAB);
  ASSERT_EQ(control::VsimReadMemory(kPort, 0, VSIM_AREA_STATUS, 256, back, 3), 3);
  EXPECT_EQ(back[0], 0x12);
  ASSERT_EQ(control::VsimReadMemory(kPort, 1, VSIM_AREA_EXTRA, 8, back, 3), 3);
  EXPECT_EQ(back[1], 0x00);
  ASSERT_EQ(control::VsimReadMemory(kPort, 0, VSIM_AREA_DATA, 0, back, 1), 1);
  EXPECT_EQ(back[0], 0xFF) << "untouched EPROM bytes stay unprogrammed";
  const int s = entry::ExtendedStartSession(kPort, 0, nullptr);
  EXPECT_EQ(entry::TouchReset(s), 3) << "the armed fault came back with its count";
  EXPECT_EQ(entry::TouchReset(s), 3);
  EXPECT_EQ(entry::TouchReset(s), 1) << "the detached device is still detached, the others answer";
  entry::EndSession(s);
  control::VsimClearBus(kPort);
}

// The family may be hex text or a plain number: "0C" is 0x0C, while 16 without quotes is 0x10.
// Serial 258 is 0x0102. Comparing whole ROM numbers with MakeRom also covers the check byte, which
// this form of entry leaves out.
TEST(BusFile, FamilyAndSerialFormGivesTheSameRomNumber) {
  BusDescription description;
  std::string error;
  ASSERT_TRUE(ParseBusText(R"({"version":1,"devices":[{"family":"0C","serial":258},{"family":16,"serial":1}]})",
                           description, error))
      << error;
  ASSERT_EQ(description.devices.size(), 2u);
  EXPECT_EQ(description.devices[0].rom, MakeRom(0x0C, 258));
  EXPECT_EQ(description.devices[1].rom, MakeRom(0x10, 1));
}

TEST(BusFile, MalformedFilesAreRefusedWithAClearMessage) {
  const std::string goodRom = RomToText(MakeRom(0x0C, 1));
  std::string badCrcRom = RomToText(MakeRom(0x0C, 1));
  // The text has 16 hex digits, and the last one belongs to the CRC byte. Turning a '0' into '1'
  // and anything else into '0' changes the digit whatever it was, so the CRC is sure to be wrong.
  badCrcRom[15] = badCrcRom[15] == '0' ? '1' : '0';
  // message is the part of the error that identifies the cause, so a file refused for another
  // reason doesn't pass.
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // The sizes and limits are chosen to be just wrong: "0011" is 2 bytes where family 08 has 128,
  // "001" is half a byte short, and 281474976710656 is 2^48, one more than a 48-bit serial number
  // can hold.
  const Case cases[] = {
      {"not json", "{devices: [", "not a valid bus file"},
      {"bad crc", R"({"devices":[{"rom":")" + badCrcRom + R"("}]})", "bad CRC-8"},
      {"unknown family", R"({"devices":[{"family":"24","serial":1}]})", "family 24 is not a family"},
      {"wrong image size", R"({"devices":[{"family":"08","serial":1,"memory":"0011"}]})", "memory image has 2 bytes, the family has 128"},
      {"status image on nvram", R"({"devices":[{"family":"08","serial":1,"status":"00"}]})", "status image has 1 bytes"},
      {"odd hex", R"({"devices":[{"family":"08","serial":1,"memory":"001"}]})", "odd number of hex digits"},
      {"not hex", R"({"devices":[{"family":"08","serial":1,"memory":"zz"}]})", "not a hex digit"},
      {"duplicate", R"({"devices":[{"rom":")" + goodRom + R"("},{"rom":")" + goodRom + R"("}]})", "appears twice"},
      {"unknown field", R"({"devices":[{"family":"08","serial":1,"colour":"red"}]})", "unknown field \"colour\""},
      {"serial too big", R"({"devices":[{"family":"08","serial":281474976710656}]})", "serial"},
      {"version", R"({"version":2,"devices":[]})", "version 2"},
      {"unknown fault", R"({"faults":[{"kind":"lightning"}]})", "unknown fault kind \"lightning\""},
      {"device fault on bus", R"({"faults":[{"kind":"stuck_byte","address":1}]})", "belongs to a device"},
      {"fault missing value", R"({"devices":[{"family":"09","serial":1,"faults":[{"kind":"slow_program"}]}]})", "needs \"bits_per_pulse\""},
      {"fault bad value", R"({"devices":[{"family":"09","serial":1,"faults":[{"kind":"slow_program","bits_per_pulse":9}]}]})", "1..8 bits"},
      {"rom and family", R"({"devices":[{"rom":")" + goodRom + R"(","family":"0C"}]})", "either"},
      {"devices not a list", R"({"devices":{}})", "devices must be a list"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to any failure below, as all cases share the same two checks.
    SCOPED_TRACE(c.name);
    BusDescription description;
    std::string error;
    EXPECT_FALSE(ParseBusText(c.text, description, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(BusFile, ARefusedLoadLeavesThePortAsItWas) {
  const auto folder = FreshFolder("refused");
  const auto file = folder / "bad.json";
  WriteText(file, R"({"devices":[{"family":"24","serial":1}]})");
  SimMaster bus(kPort);
  // This device is the mark of the old state: a load that cleared the port before reading the file
  // would lose it.
  bus.Add(0x0C, 9);
  EXPECT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_ERROR_FILE);
  EXPECT_NE(LastErrorText().find(Path(file)), std::string::npos) << "the message names the file";
  // Still the one device added above, so the file is judged before the port's contents are
  // replaced.
  EXPECT_EQ(control::VsimDeviceCount(kPort), 1);
  // A missing file gives the same result code as a malformed one; the error text tells them apart.
  EXPECT_EQ(control::VsimLoadBus(kPort, Path(folder / "missing.json").c_str()), VSIM_ERROR_FILE);
  EXPECT_NE(LastErrorText().find("missing.json does not exist"), std::string::npos);
}

TEST(BusFile, MemoryChangesAreWrittenBackAtTheNextReset) {
  const auto folder = FreshFolder("write-back");
  const auto file = folder / "bus.json";
  WriteText(file, R"({"devices":[{"family":"0C","serial":1}]})");
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
  const int s = entry::ExtendedStartSession(kPort, 0, nullptr);
  const unsigned char data[2] = {0xC0, 0xDE};
  ASSERT_EQ(control::VsimWriteMemory(kPort, 0, VSIM_AREA_DATA, 32, data, 2), 2);
  // The search relies on the image being stored as uppercase hex with the two bytes side by side.
  EXPECT_EQ(ReadText(file).find("C0DE"), std::string::npos) << "not yet written";
  // The write alone changes the simulator's memory; this reset is what brings the change to the
  // file.
  entry::TouchReset(s);
  EXPECT_NE(ReadText(file).find("C0DE"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path(file) + ".tmp"));
  entry::EndSession(s);
  // A new load sees the change, as a later run would.
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
  unsigned char back[2];
  ASSERT_EQ(control::VsimReadMemory(kPort, 0, VSIM_AREA_DATA, 32, back, 2), 2);
  EXPECT_EQ(back[0], 0xC0);
  EXPECT_EQ(back[1], 0xDE);
  control::VsimClearBus(kPort);
}

// The three variables belong to the whole process. A test that left one set would make later tests
// load their ports from its folder, so TearDown removes them first and then empties the two ports
// used here.
class Configuration : public ::testing::Test {
 protected:
  // The tests spell this number out in the file name port14.json and in the expected message, so
  // all of these change together.
  static constexpr int kConfiguredPort = 14;
  void TearDown() override {
    SetEnvironment("VSIM32_BUS", nullptr);
    SetEnvironment("VSIM32_BUS_DIR", nullptr);
    SetEnvironment("VSIM32_STATE_DIR", nullptr);
    control::VsimClearBus(kConfiguredPort);
    control::VsimClearBus(0);
  }
};

TEST_F(Configuration, BusFolderGivesEachPortItsFileAndAMissingOneFailsTheSessionStart) {
  const auto folder = FreshFolder("bus-folder");
  SetEnvironment("VSIM32_BUS_DIR", Path(folder).c_str());
  // The folder exists but holds no file for this port, which is an error and not an empty bus.
  EXPECT_EQ(control::VsimReloadBus(kConfiguredPort), VSIM_ERROR_FILE);
  // The port has no usable bus after the failed reload, so starting a session reports the failure
  // too.
  EXPECT_EQ(entry::ExtendedStartSession(kConfiguredPort, 0, nullptr), entry::kStartBusFailed);
  const std::string message = LastErrorText();
  EXPECT_NE(message.find("port14.json"), std::string::npos) << message;
  EXPECT_NE(message.find("port 14"), std::string::npos) << message;

  WriteText(folder / "port14.json", R"({"devices":[{"family":"10","serial":3,"alarm":true}]})");
  // No reload comes between writing the file and this call: a session start tries the port's
  // source again, so an earlier failure doesn't last.
  const int s = entry::ExtendedStartSession(kConfiguredPort, 0, nullptr);
  // A session's number is the number of its port.
  ASSERT_EQ(s, kConfiguredPort);
  EXPECT_EQ(control::VsimDeviceCount(kConfiguredPort), 1);
  EXPECT_EQ(control::VsimGetAlarm(kConfiguredPort, 0), 1);
  entry::EndSession(s);
}

TEST_F(Configuration, MalformedConfiguredFileFailsTheSessionStart) {
  const auto folder = FreshFolder("bus-malformed");
  SetEnvironment("VSIM32_BUS_DIR", Path(folder).c_str());
  WriteText(folder / "port14.json", R"({"devices":[{"family":"0C","serial":1,"memory":"00"}]})");
  // A file that exists but is malformed is treated like a missing one, with no fallback to an
  // empty bus.
  EXPECT_EQ(control::VsimReloadBus(kConfiguredPort), VSIM_ERROR_FILE);
  EXPECT_EQ(entry::ExtendedStartSession(kConfiguredPort, 0, nullptr), entry::kStartBusFailed);
  EXPECT_NE(LastErrorText().find("memory image has 1 bytes"), std::string::npos) << LastErrorText();
}

TEST_F(Configuration, DefaultBusPersistsInTheStateFolder) {
  const auto folder = FreshFolder("state");
  // Neither a bus file nor a bus folder is set here, so port 0 uses the default bus, kept in this
  // folder.
  SetEnvironment("VSIM32_STATE_DIR", Path(folder).c_str());
  ASSERT_EQ(control::VsimReloadBus(0), VSIM_OK);
  const int count = control::VsimDeviceCount(0);
  EXPECT_GE(count, 22) << "a device of every family with memory and two without";
  // Every memory kind 1..10 is on the default bus.
  std::vector<int> kinds;
  for (int i = 0; i < count; ++i) {
    RomNumber rom{};
    control::VsimGetDeviceRom(0, i, rom.data());
    // The result is used without a check, so each device on the default bus must be of a family
    // that FindFamily knows.
    kinds.push_back(FindFamily(rom[0])->memoryKind);
  }
  // Starts at 0, so a device of kind 0 is required as well as the ten others.
  for (int kind = 0; kind <= 10; ++kind) EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;

  const unsigned char data[1] = {0x5A};
  ASSERT_EQ(control::VsimWriteMemory(0, 0, VSIM_AREA_DATA, 0, data, 1), VSIM_ERROR_RANGE)
      << "device 0 is the serial-number device: no memory";
  int nvram = -1;
  // Takes the first device that has data memory, so the test doesn't depend on the order of the
  // default bus beyond device 0.
  for (int i = 0; i < count && nvram < 0; ++i) {
    if (control::VsimMemorySize(0, i, VSIM_AREA_DATA) > 0) nvram = i;
  }
  ASSERT_GE(nvram, 0);
  ASSERT_EQ(control::VsimWriteMemory(0, nvram, VSIM_AREA_DATA, 5, data, 1), 1);
  ASSERT_EQ(control::VsimReloadBus(0), VSIM_OK) << "writes back, then reads the state file again";
  EXPECT_TRUE(std::filesystem::exists(folder / "default-bus.json"));
  // Starts at 0 so that 0x5A can only come from the read.
  unsigned char back = 0;
  ASSERT_EQ(control::VsimReadMemory(0, nvram, VSIM_AREA_DATA, 5, &back, 1), 1);
  EXPECT_EQ(back, 0x5A);
}

TEST_F(Configuration, BusFileOfPortZeroLeavesTheOtherPortsEmpty) {
  const auto folder = FreshFolder("bus-zero");
  WriteText(folder / "zero.json", R"({"devices":[{"family":"01","serial":1}]})");
  SetEnvironment("VSIM32_BUS", Path(folder / "zero.json").c_str());
  ASSERT_EQ(control::VsimReloadBus(0), VSIM_OK);
  EXPECT_EQ(control::VsimDeviceCount(0), 1);
  // With a single bus file the other ports load successfully and are empty, whereas with
  // VSIM32_BUS_DIR a port without its file fails.
  ASSERT_EQ(control::VsimReloadBus(kConfiguredPort), VSIM_OK);
  EXPECT_EQ(control::VsimDeviceCount(kConfiguredPort), 0);
}

}  // namespace
}  // namespace vsim::test
