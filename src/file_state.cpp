#include "file_state.h"

#include "messages.h"
#include "platform.h"
#include "time_fields.h"

HeaderRead read_file_state(std::FILE* spc, FileState* state)
{
    state->spc = spc;
    state->end_bytes = nullptr;
    state->end_size = 0;
    if (!file_size(spc, &state->size))
        return HeaderRead::failed;
    const HeaderRead read = read_header(spc, &state->header);
    if (read != HeaderRead::spc_file)
        return read;
    state->layout = written_layout(state->header);
    FileBytes at_hand{state->end_buffer, sizeof state->end_buffer, extended_tag_offset, 0};
    if (state->size > extended_tag_offset && state->size - extended_tag_offset <= sizeof state->end_buffer) {
        const auto rest = static_cast<std::size_t>(state->size - extended_tag_offset);
        if (!read_at(spc, extended_tag_offset, state->end_buffer, rest, &at_hand.size))
            return HeaderRead::failed;
    }
    // The APE tag first: an extended chunk ends where the tag begins,
    // whatever its size says.
    if (!read_ape_tag(spc, at_hand, state->size, &state->ape))
        return HeaderRead::failed;
    if (extended_tag_offset + at_hand.size != state->size)
        at_hand.size = 0;  // not the whole end, which the APE tag's reads may have taken the buffer for
    state->end_bytes = at_hand.size > 0 ? state->end_buffer : nullptr;
    state->end_size = at_hand.size;
    if (!read_extended_tag(spc, at_hand, extended_tag_limit(*state), &state->extended))
        return HeaderRead::failed;
    return HeaderRead::spc_file;
}

std::uint64_t extended_tag_limit(const FileState& state)
{
    return state.ape.present ? state.ape.start : state.size;
}

AnswerLimits answer_limits(const FileState& state)
{
    const bool text = state.layout == Layout::text;
    const char* id666 = text ? text::text_tag_name : text::binary_tag_name;
    AnswerLimits limits{song_length_max(state.layout), id666, fade_length_max(state.layout), id666};
    if (state.extended.intro_items > 0 && song_length_extended_max < limits.song_max)
        limits = {song_length_extended_max, text::extended_tag_name, limits.fade_max, limits.fade_tag};
    if (state.extended.fade_items > 0 && fade_length_extended_max < limits.fade_max)
        limits = {limits.song_max, limits.song_tag, fade_length_extended_max, text::extended_tag_name};
    if (state.ape.present && song_length_ape_max < limits.song_max)
        limits = {song_length_ape_max, text::ape_tag_name, limits.fade_max, limits.fade_tag};
    if (state.ape.present && fade_length_ape_max < limits.fade_max)
        limits = {limits.song_max, limits.song_tag, fade_length_ape_max, text::ape_tag_name};
    return limits;
}
