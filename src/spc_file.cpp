#include "spc_file.h"

#include <cerrno>

namespace {

bool prepare_spc_stream(std::FILE* spc)
{
    return std::setvbuf(spc, nullptr, _IONBF, 0) == 0;
}

} // namespace

std::FILE* open_spc_file(const char* path, FileAccess access)
{
    std::FILE* spc = open_regular_file(path, access);
    if (spc == nullptr || prepare_spc_stream(spc))
        return spc;
    // Zero would mean "not a regular file"; saved here because fclose may change errno.
    const int error = errno != 0 ? errno : EINVAL;
    (void)std::fclose(spc);  // nothing has been read or written
    errno = error;
    return nullptr;
}
