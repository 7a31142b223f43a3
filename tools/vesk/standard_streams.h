// What the tool needs to know and set of its standard streams beyond the C++
// library: whether standard error is a terminal (the progress bar is drawn only
// there) and standard output (colours only there), and binary mode for the raw bytes of --raw and --file - (Windows would
// otherwise turn line ends around).
#pragma once

namespace vesk::tool {

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();
void UseBinaryStandardInput();
void UseBinaryStandardOutput();

}  // namespace vesk::tool
