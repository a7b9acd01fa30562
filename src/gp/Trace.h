#pragma once
// KELV::GP::TRACE: the library's trace channels and writer.
//
// A channel is a dotted narrow name such as "GP.VolumeInfo.rescanInternal".
// A leading '+' forces it through the filter; a leading '-' marks it as off
// unless enabled. Which other channels pass depends on the filter mode:
//   0  none (the start-up state)
//   1  only enabled channels (a leading '-' is ignored)
//   2  every channel without '-', and '-' channels that are enabled
// A channel is enabled when one of the enabled prefixes is the whole channel
// or its beginning up to a '.': prefix "GP" enables "GP.VolumeInfo", not "GPX".
//
// Lines go to the console output when one is set, else to the debug output.
//
// Thread-safety: every function may be called from any thread except the audio
// thread; one lock serialises filter changes and whole lines.
#include <cstdint>
#include <string>

namespace KELV::GP::TRACE {

class ConsoleOutput;
class DebugOutput;

// Whether `channel` passes the filter; null or empty channels always pass.
bool isEnabled(const char* channel);

// Writes "<name>: <text>\n" when the channel passes. The name is the channel
// without one leading '+' or '-'; an empty name writes just the text. `text`
// holds `length` wide characters; a null text or negative length writes none.
void write(const char* channel, const wchar_t* text, std::int32_t length);

// Filter configuration (set up at start-up, or by tests).
void setFilterMode(std::int32_t mode);
std::int32_t filterMode();
void enableChannel(const std::string& prefix);
void disableAllChannels();

// Sink selection. Neither is owned; each must outlive its use. A null console
// means "no console" (the start-up state); a null debug output restores the
// system log.
void setConsoleOutput(ConsoleOutput* console);
void setDebugOutput(DebugOutput* debug);

}  // namespace KELV::GP::TRACE
