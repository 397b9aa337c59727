#pragma once

#include <QString>

// The words a failed name lookup is reported in, from getaddrinfo's result, the same in every
// locale: "Host not found" where the name has no address, and a failure of the resolver itself
// (no name server answers, as on a machine without a network) in words of its own, as the host
// may well exist.
QString nameLookupError(int getaddrinfoResult);
