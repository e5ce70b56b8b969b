#ifndef RUVEL_MESSAGES_H
#define RUVEL_MESSAGES_H

// Every line the tool prints, without its newline: on standard output, and
// the reasons on standard error. The tests take them from here too.

namespace text {

// Fixed, and not the release's version that --version prints: scripts and
// their logs match the first line of a run, so it stays the same from one
// release to the next.
constexpr const char* banner = "Ruvel v0.001";
constexpr const char* usage_line = "usage : ruvel file.spc";
constexpr const char* open_failed = "unable to open spc file";
constexpr const char* not_an_spc_file = "not an spc file";
constexpr const char* song_prompt = "Song time in seconds (0=no end):";
constexpr const char* fade_prompt = "Song fade out time in ms (0=no fade):";
// Each followed by the largest answer the file takes.
constexpr const char* song_rejected = "song time must be a whole number from 0 to ";
constexpr const char* fade_rejected = "fade out time must be a whole number from 0 to ";
constexpr const char* write_failed = "unable to write spc file";
// On Windows, in a console window of the tool's own, after the last line.
constexpr const char* press_enter = "Press Enter to close this window.";

// --show: a line per file, "FILE: " and what its header holds.
constexpr const char* show_usage_line = "usage : ruvel --show file.spc...";
constexpr const char* list_usage_line = "usage : ruvel --list tracks.txt";
constexpr const char* players_usage_line = "usage : ruvel --players file.spc...";
constexpr const char* show_text_tag = "text tag";
constexpr const char* show_binary_tag = "binary tag";
constexpr const char* show_no_tag = "no tag";
constexpr const char* show_marked_now = "no tag -> ";  // a dry run's "no tag -> text tag, song ..."
constexpr const char* show_not_an_spc_file = "not an SPC file";
constexpr const char* show_not_set = "not set";  // a text time field that holds nothing
constexpr const char* show_ape_without_times = "APE tag without times";
// --list --dry-run: a time a tag will hold that it does not hold now, and a
// file whose bytes the answers would not change.
constexpr const char* plan_none = "none";
constexpr const char* plan_holds = "; already holds those times";

// --guess: a comment line per file, "# FILE: " and what was found, and a
// list line where a length was.
constexpr const char* guess_usage_line = "usage : ruvel --guess [--loops N] [--fade MS] file.spc...";
constexpr const char* guess_loop_twice = ": song ";  // "intro 3.03 s, loop 38.69 s: song 81 s, ..."
constexpr const char* guess_loop_twice_end = " s, the intro and the loop twice";
constexpr const char* guess_loop_once_end = " s, the intro and the loop once";
constexpr const char* guess_loop_times_end = " s, the intro and the loop ";  // "... 3 times"
constexpr const char* guess_seen_exactly = "; seen repeating exactly, ";  // "... 14 times"
constexpr const char* guess_seen_approximately = "; seen repeating only approximately, its notes off by up to ";  // "... 45 ms"
constexpr const char* guess_seen_once = "; seen repeating once";
constexpr const char* guess_doubtful = ": doubtful";
constexpr const char* guess_ends = "the music ends at ";
constexpr const char* guess_ends_sound = ", where its sound ends";
constexpr const char* guess_sounds_on = "the last note sounds on to the end of 600 s: song 600 s, to be edited";
constexpr const char* guess_tag_holds = "; the tag now: song ";  // "... 180 s, fade 10000 ms"
constexpr const char* guess_tag_no_song = "; the tag now: song not set";
constexpr const char* guess_no_note = "no note in 600 s; no line";
constexpr const char* guess_no_loop = "notes to the end of 600 s and no loop in them; no line";
constexpr const char* guess_no_list_line = "; no line: a list line cannot hold this name";
constexpr const char* guess_song_too_long = "; no line: the tag holds at most ";  // "... 999 s"
constexpr const char* guess_song_too_long_end = " s";
constexpr const char* guess_fade_lowered = "; fade ";  // "; fade 9000 ms, the most that every player reads from this tag"
constexpr const char* guess_fade_lowered_end = " ms, the most that every player reads from this tag";
constexpr const char* guess_fade_too_large = "; no line: the tag holds a fade of at most ";  // "... 99999 ms"
constexpr const char* guess_fade_too_large_end = " ms";
constexpr const char* guess_progress_files = " files";  // "12/300 files"

// After a write, the players that will play other times than answered:
// "libgme plays a fade of 1000 ms; Cog plays a song of 18 s and a fade of 0 ms".
constexpr const char* misreading_plays = " plays ";
constexpr const char* misreading_song = "a song of ";
constexpr const char* misreading_fade = "a fade of ";
constexpr const char* misreading_and_fade = " and a fade of ";
// "Kodi, SPCPlay and espctag read no tag: the header marks none, and its other bytes are no text"
constexpr const char* misreading_no_tag = " read no tag: the header marks none, and its other bytes are no text";

// --times: the list that sets the times the files hold.
constexpr const char* times_usage_line = "usage : ruvel --times file.spc...";
constexpr const char* times_song_not_set = "song not set";  // "# 03 Sound Effects.spc: song not set"
constexpr const char* times_fade_not_set = "fade not set";

// --wav: the music of a file as players play it by its tag's times.
constexpr const char* wav_usage_line = "usage : ruvel --wav file.spc out.wav";
constexpr const char* wav_too_long_reason = "Longer than a WAV file holds";
constexpr const char* wav_progress_seconds = " s";  // "12/190 s"

// Standard error: "ruvel: FILE: reason".
constexpr const char* reason_prefix = "ruvel: ";
constexpr const char* not_regular_reason = "Not a regular file";
constexpr const char* replaced_reason = "Replaced or renamed while the answers were awaited";
constexpr const char* changed_reason = "Changed while the answers were awaited";
constexpr const char* partly_written_reason = "; the file holds part of the change";  // after the system's text
constexpr const char* ape_too_large_reason = "The APE tag would grow past 16 MiB";
constexpr const char* too_short_reason = "Shorter than an SPC file's header";
constexpr const char* no_signature_reason = "No SPC file signature";
constexpr const char* no_sound_state_reason = "Shorter than an SPC file's sound memory and DSP registers";
constexpr const char* no_memory_reason = "Not enough memory to run its sound program";
constexpr const char* not_a_number_reason = "Not a whole number: ";  // then the answer, quoted
constexpr const char* too_large_reason = "Larger than the ";         // then "text tag holds, at most 999"
constexpr const char* too_large_holds = " holds, at most ";
// The tags, as the reason for a rejected answer names the one that holds it
// least.
constexpr const char* text_tag_name = "text tag";
constexpr const char* binary_tag_name = "binary tag";
constexpr const char* extended_tag_name = "extended tag";
constexpr const char* ape_tag_name = "APE tag";
constexpr const char* missing_answer_reason = "No answer before the end of input";
constexpr const char* words_after_reason = "Words after the fade length";
constexpr const char* own_output_reason = "Is the tool's standard output or error";
constexpr const char* not_utf16_reason = "Not UTF-16 text";
constexpr const char* nul_in_line_reason = "Holds a NUL byte";
constexpr const char* list_not_utf8_reason = "; the list is not UTF-8";  // after the reason
constexpr const char* line_too_long_reason = "Line longer than 8192 bytes";
constexpr const char* list_kind_reason = "Not a regular file or a pipe";  // a list that is a device or a socket
constexpr const char* not_a_list_line_reason = "Not a song length, a fade length and a file name";

} // namespace text

#endif
