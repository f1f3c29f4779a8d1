// Process start: the application context, the host, the set-up step and the
// event loop. Returns the process exit code.
#pragma once

namespace korva {

int run(int argc, char** argv);

}  // namespace korva
