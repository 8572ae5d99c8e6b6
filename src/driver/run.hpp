// The run driver: start-up, command line, derived parameters, reading,
// statistics, the chunk loop over the query chunks and strands, the result
// output and the report.
#pragma once

namespace zelk {

// The whole program; returns the exit status. Every early end comes back
// here as a FatalError, whose message is written to the standard error stream.
int run_zelk(int argc, char** argv);

}  // namespace zelk
