#ifndef RUVEL_MESSAGES_H
#define RUVEL_MESSAGES_H

// Every line the tool prints on standard output, without its newline.

// Fixed, unlike --version's line: scripts and their logs match the first
// line of a run, so it stays the same from one release to the next.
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

#endif
