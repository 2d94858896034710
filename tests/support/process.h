// What a child program writes on its standard output and error, read from two pipes until it
// closes both.
#pragma once

#include <string>

namespace process {

// Reads out_fd and err_fd into out and err until both are closed by the writer, or timeout_ms
// has passed in all; closes both either way. False when the time ran out (a hung program).
bool read_until_closed(int out_fd, int err_fd, int timeout_ms, std::string& out, std::string& err);

}  // namespace process
