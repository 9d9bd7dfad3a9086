// The one place that asks the platform about the terminal.
#pragma once

namespace wh_host {
bool standardErrorIsTerminal();
}
