// Random ids: UUID version 4 in hyphenated lower-case text (36 characters),
// the only form an id takes in the databases and in file names.
#pragma once

#include <string>

namespace korva {

// A new random UUID version 4 from the operating system's CSPRNG (OpenSSL
// RAND_bytes). The generator failing is a broken machine, not an input
// problem: it throws, and the dispatcher turns that into an error reply.
std::string new_uuid_v4();

}  // namespace korva
