#pragma once

// What both commands do as they start and as they end.
namespace sorv::process {

/// Whether the process has the least memory it needs to run at all; a command reports it and
/// ends when it does not. When memory is so short that the C++ runtime could not set aside its
/// room for exceptions, the first exception thrown ends the process, and nothing can catch it.
bool enoughMemoryToStart();

/// Gives standard output a large buffer when it is not a terminal, so that a long listing is
/// written in few large blocks; call before anything is printed.
void bufferOutput();

/// Writes what standard output holds; when it could not be written, whatever was lost, reports
/// "COMMAND: write error: TEXT" on standard error and gives true.
bool outputFailed(const char* command);

}  // namespace sorv::process
