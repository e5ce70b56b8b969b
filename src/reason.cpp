#include "reason.h"

#include <cerrno>
#include <cstring>

#include "messages.h"

namespace {

// A reason made of the tool's text and the answer's or the system's.
char composed[160];

void escape_into(char* out, std::size_t room, const unsigned char* bytes, std::size_t size)
{
    std::size_t at = std::strlen(out);
    for (std::size_t i = 0; i < size && at + 5 < room; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\r' || c == '\n' || c == '\t') {
            out[at++] = '\\';
            out[at++] = c == '\r' ? 'r' : c == '\n' ? 'n' : 't';
        } else if (c < 0x20 || c == 0x7F) {
            (void)std::snprintf(&out[at], room - at, "\\x%02X", c);
            at += 4;
        } else {
            out[at++] = static_cast<char>(c);
        }
    }
    out[at] = '\0';
}

} // namespace

void print_escaped(std::FILE* out, const char* bytes, std::size_t size)
{
    char piece[5 * 64 + 1];
    for (std::size_t done = 0; done < size;) {
        const std::size_t take = size - done < 64 ? size - done : 64;
        piece[0] = '\0';
        escape_into(piece, sizeof piece, reinterpret_cast<const unsigned char*>(bytes) + done, take);
        (void)std::fputs(piece, out);  // a failed write shows in the stream's error flag
        done += take;
    }
}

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
        (void)std::snprintf(composed, sizeof composed, "%s\"", text::not_a_number_reason);
        escape_into(composed, sizeof composed - 1, answer.word, answer.word_size);
        composed[std::strlen(composed) + 1] = '\0';  // room was kept for the closing quote
        composed[std::strlen(composed)] = '"';
        return composed;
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

void print_reason(const Place& place, const char* reason)
{
    // One line in one write, escaped: a name may be long, and each of its
    // bytes may take four.
    static char line[4 * 8192 + 1024];
    (void)std::snprintf(line, sizeof line, "%s", text::reason_prefix);
    if (place.list != nullptr) {
        escape_into(line, sizeof line, reinterpret_cast<const unsigned char*>(place.list), std::strlen(place.list));
        const std::size_t at = std::strlen(line);
        (void)std::snprintf(&line[at], sizeof line - at, ":%lu: ", place.line);
    }
    escape_into(line, sizeof line, reinterpret_cast<const unsigned char*>(place.path), std::strlen(place.path));
    const std::size_t at = std::strlen(line);
    (void)std::snprintf(&line[at], sizeof line - at, ": %s\n", reason);
    // Nothing is left to tell if standard error cannot take it.
    (void)std::fputs(line, stderr);
}
