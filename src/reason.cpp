#include "reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"

const char* open_reason(int error)
{
    return error == 0 ? text::not_regular_reason : std::strerror(error);
}

const char* failure_reason(int error)
{
    return std::strerror(error == 0 ? EIO : error);
}

void print_reason(const char* path, const char* reason)
{
    // Nothing is left to tell if standard error cannot take it.
    (void)std::fprintf(stderr, "%s%s: %s\n", text::reason_prefix, path, reason);
}
