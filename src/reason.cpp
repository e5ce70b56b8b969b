#include "reason.h"

#include "file_change.h"

#include <cerrno>
#include <cstring>

#include "escape.h"
#include "messages.h"

namespace {

// A reason made of the tool's text and the answer's or the system's.
char composed[160];

// Standard error's buffer: a reason line goes out in one write where it
// fits, and in several, never cut, where it does not.
char error_buffer[4096];

} // namespace


const char* open_reason(int error)
{
    return error == 0 ? text::not_regular_reason : std::strerror(error);
}

const char* failure_reason(int error)
{
    return std::strerror(error == 0 ? EIO : error);
}

const char* not_spc_reason(HeaderRead read)
{
    return read == HeaderRead::too_short ? text::too_short_reason : text::no_signature_reason;
}

const char* answer_reason(AnswerRead read, const Answer& answer, int error, const char* tag, std::uint32_t max)
{
    switch (read) {
    case AnswerRead::not_a_number:
    {
        // Room is kept for the closing quote.
        const int at = std::snprintf(composed, sizeof composed, "%s\"", text::not_a_number_reason);
        const std::size_t start = at > 0 ? static_cast<std::size_t>(at) : 0;
        const std::size_t end = start + escape_into(&composed[start], sizeof composed - start - 2,
                                                    reinterpret_cast<const char*>(answer.word), answer.word_size);
        composed[end] = '"';
        composed[end + 1] = '\0';
        return composed;
    }
    case AnswerRead::too_large:
        (void)std::snprintf(composed, sizeof composed, "%s%s%s%lu", text::too_large_reason, tag,
                            text::too_large_holds, static_cast<unsigned long>(max));
        return composed;
    case AnswerRead::missing:
        return text::missing_answer_reason;
    case AnswerRead::failed:
    case AnswerRead::taken:
        break;
    }
    return failure_reason(error);
}

const char* write_reason(Written written, int error)
{
    if (written == Written::changed)
        return text::changed_reason;
    if (written == Written::too_large)
        return text::ape_too_large_reason;
    if (written != Written::partly)
        return failure_reason(error);
    (void)std::snprintf(composed, sizeof composed, "%s%s", failure_reason(error), text::partly_written_reason);
    return composed;
}

const char* not_utf8_reason(const char* reason)
{
    (void)std::snprintf(composed, sizeof composed, "%s%s", reason, text::list_not_utf8_reason);
    return composed;
}

void buffer_standard_error()
{
    (void)std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
}

void print_reason(const Place& place, const char* reason)
{
    // Nothing is left to tell if standard error cannot take it.
    char piece[32];
    (void)std::fputs(text::reason_prefix, stderr);
    if (place.list != nullptr) {
        print_escaped(stderr, place.list, std::strlen(place.list));
        (void)std::snprintf(piece, sizeof piece, ":%lu: ", place.line);
        (void)std::fputs(piece, stderr);
    }
    if (place.path != nullptr) {
        print_escaped(stderr, place.path, std::strlen(place.path));
        (void)std::fputs(": ", stderr);
    }
    (void)std::fputs(reason, stderr);
    (void)std::fputs("\n", stderr);
    (void)std::fflush(stderr);
}
