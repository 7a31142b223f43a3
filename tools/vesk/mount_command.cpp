// vesk mount MOUNTPOINT and vesk umount MOUNTPOINT: a device's file system as a
// folder (Linux, with libfuse 3). A build without libfuse (and the Windows build)
// keeps both commands, which then say why they cannot work and what to use instead.
#include <memory>

#include "commands.h"
#include "tool_failure.h"
#ifdef VESK_WITH_FUSE
#include "mount/mount_main.h"
#else
#include "command_options.h"
#endif

namespace vesk::tool {
namespace {

// Filled by the option parser before the mount callback runs. A build without libfuse fills it too
// but never reads it: the command line is still checked, and the user then learns why mounting is
// impossible instead of seeing an unknown-option error.
struct MountOptions {
  std::string mountPoint;
  DeviceOptions device;
  bool readOnly = false;
  bool foreground = false;
};

#ifndef VESK_WITH_FUSE
// The message depends on the build: a Windows build points to the copy commands, any other one
// says which packages to install. It ends in a throw, so a callback that calls it never returns
// normally.
[[noreturn]] void NoMount() {
#ifdef _WIN32
  throw ToolFailure("vesk mount is for Linux; on Windows copy files with vesk put and vesk get, and list them with vesk ls");
#else
  throw ToolFailure("this vesk was built without libfuse 3, so it cannot mount (install libfuse3-dev and fuse3, "
                    "then build again); vesk put, get and ls work without it");
#endif
}
#endif

}  // namespace

void AddMountCommands(CLI::App& app) {
  // The parser keeps references to these fields and writes to them after this function has
  // returned. The callback's copy of the shared pointer keeps them alive until then, so it must
  // stay captured by value.
  auto options = std::make_shared<MountOptions>();
  CLI::App* mount = app.add_subcommand("mount", "Show the device's file system as a folder (Linux, FUSE)");
  // CLI11 on Windows accepts options of the form /name by default; a mount point such as /mnt/bus
  // would then be read as an option instead of the folder.
  mount->allow_windows_style_options(false);
  mount->add_option("MOUNTPOINT", options->mountPoint, "an empty folder")->required();
  AddPortOptions(*mount, options->device.port);
  CLI::Option* rom = mount->add_option("--rom", options->device.rom, "the device with this ROM number (16 hex digits)")
                         ->type_name("ROM");
  mount->add_option("--family", options->device.family, "the first device of this family (hex)")
      ->type_name("XX")
      ->excludes(rom);
  mount->add_flag("--read-only", options->readOnly, "refuse every change (EROFS)");
  mount->add_flag("--foreground", options->foreground, "stay in the foreground; messages go to standard error");
  mount->footer(
      "Names: NAME.EXT for a file (extension in decimal), NAME for a directory, matched without regard to case; "
      "a name the device cannot hold is refused (ENAMETOOLONG, EINVAL). Sizes are real; the write bits are the "
      "read-only attribute; times are the mount's start. Files are written at close (ENOSPC, EIO come back "
      "from close); on EPROM devices each closed file is one program job. Each operation has a session of its "
      "own, so other programs keep using the port. Links, owners and extended attributes are refused.");
  mount->callback([options] {
#ifdef VESK_WITH_FUSE
    // The two flags are both bool, so swapping them would compile without a word. Any code but
    // kExitSuccess becomes a failure here, so files that were not written show in the command's
    // result.
    const int code = mount::RunMount({options->mountPoint, options->device, options->readOnly, options->foreground});
    if (code != kExitSuccess) throw ToolFailure("the mount of " + options->mountPoint + " ended with files not written");
#else
    NoMount();
#endif
  });

  // Shared for the same reason as the mount options: the string is filled at parse time, after
  // this function has ended.
  auto mountPoint = std::make_shared<std::string>();
  CLI::App* umount = app.add_subcommand("umount", "End a mount of vesk mount (open files are written first)");
  umount->allow_windows_style_options(false);
  umount->add_option("MOUNTPOINT", *mountPoint, "the folder of the mount")->required();
  umount->callback([mountPoint] {
#ifdef VESK_WITH_FUSE
    mount::RunUnmount(*mountPoint);
#else
    NoMount();
#endif
  });
}

}  // namespace vesk::tool
