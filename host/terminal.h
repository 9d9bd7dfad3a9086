// The one place that asks the platform about the terminal and the standard
// streams.
#pragma once

namespace wh_host {

bool standardErrorIsTerminal();

// A standard stream that is closed at the start is opened on the null device
// the wrong way round, so that no file opened later takes its place and
// writing to it fails.
void guardStandardStreams();

} // namespace wh_host
