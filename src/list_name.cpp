#include "list_name.h"

#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

// The length of the part of `path` before its last slash, and where its last
// component begins; no slash gives the working folder.
struct Split {
    std::size_t folder;
    std::size_t last;
};

Split split(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return {0, 0};
    // Not at the first byte: a name that begins with one is absolute.
    const auto at = static_cast<std::size_t>(slash - path);
    return {at, at + 1};
}

// The number of components of a real path ("/" has none).
std::size_t component_count(const char* path)
{
    std::size_t count = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '/' && path[i + 1] != '\0')
            ++count;
    return count;
}

// How many bytes of `a` and `b` are the components they begin with in
// common, the slash after them not counted.
std::size_t common_length(const char* a, const char* b)
{
    std::size_t common = 0;
    for (std::size_t i = 0;; ++i) {
        const bool a_ends = a[i] == '\0' || a[i] == '/';
        const bool b_ends = b[i] == '\0' || b[i] == '/';
        if (a_ends && b_ends)
            common = i;
        if (a[i] != b[i] || a[i] == '\0')
            return common;
    }
}

// Copies `text` and its NUL to `made` at `at`; returns where the NUL is.
std::size_t append(char* made, std::size_t at, const char* text)
{
    for (std::size_t i = 0;; ++i) {
        made[at + i] = text[i];
        if (text[i] == '\0')
            return at + i;
    }
}

} // namespace

void find_list_folder(ListFolder* folder)
{
    folder->known = output_file_folder(folder->path, sizeof folder->path) &&
                    real_folder(".", folder->working, sizeof folder->working) &&
                    std::strcmp(folder->path, folder->working) != 0;
}

char* name_in_list(const ListFolder& folder, const char* name)
{
    if (!folder.known || name[0] == '/')
        return nullptr;
    // The name's folder made real, from the working folder.
    const Split parts = split(name);
    char given[sizeof folder.path];
    char real[sizeof folder.path];
    if (parts.folder >= sizeof given)
        return nullptr;
    if (parts.folder == 0) {
        given[0] = '.';
        given[1] = '\0';
    } else {
        std::memcpy(given, name, parts.folder);
        given[parts.folder] = '\0';
    }
    if (!real_folder(given, real, sizeof real))
        return nullptr;
    // Up from the list's folder to what both share, then down to the name's.
    const std::size_t common = common_length(folder.path, real);
    const char* down = &real[common];
    const std::size_t ups = component_count(&folder.path[common]);
    while (*down == '/')
        ++down;
    const char* last = &name[parts.last];
    const std::size_t size = 3 * ups + std::strlen(down) + 1 + std::strlen(last) + 1;
    char* made = static_cast<char*>(std::malloc(size));
    if (made == nullptr)
        return nullptr;
    std::size_t at = 0;
    for (std::size_t i = 0; i < ups; ++i)
        at = append(made, at, "../");
    if (*down != '\0') {
        at = append(made, at, down);
        at = append(made, at, "/");
    }
    (void)append(made, at, last);
    return made;
}

bool list_line_holds(const char* name)
{
    const std::size_t size = std::strlen(name);
    if (size == 0 || name[0] == ' ' || name[0] == '\t')
        return false;
    const char last = name[size - 1];
    if (last == ' ' || last == '\t' || last == '\r')
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (name[i] == '\n')
            return false;
    return true;
}
