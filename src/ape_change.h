#ifndef RUVEL_APE_CHANGE_H
#define RUVEL_APE_CHANGE_H

#include <cstddef>
#include <cstdint>

#include "ape_tag.h"
#include "file_state.h"

// The APE tag's part of a change: the regions the answers change (see
// plan_ape_change), their bytes as the file holds them, read once, and as
// they are made anew, with the extended chunk a change adds in front of the
// tag, or at the file's end where it has none.

constexpr std::size_t ape_region_max = sizeof(ApePlan::regions) / sizeof(ApePlan::regions[0]);
// The regions' bytes fit this where they are few, as in most tags;
// otherwise they take memory from the C library while the change lasts.
constexpr std::size_t ape_small_size = 8192;  // 0x2000

struct ApeChange {
    ApePlan plan;
    unsigned char* old = nullptr;   // every region's old bytes, one after another
    unsigned char* made = nullptr;  // their new bytes
    std::size_t old_sizes[ape_region_max] = {};
    std::size_t made_sizes[ape_region_max] = {};
    std::uint64_t end = 0;          // the file's end after the change
    unsigned char small[2][ape_small_size];
};

// The answers in milliseconds, and the extended chunk to add (`chunk_size` 0
// for none).
struct ApeAnswers {
    std::uint32_t song_milliseconds;
    std::uint32_t fade_milliseconds;
    const unsigned char* chunk;
    std::size_t chunk_size;
};

enum class ApeMade {
    made,       // the regions are ready to be written, if any
    changed,    // the file does not hold the tag that was read
    too_large,  // the tag would grow past its bound
    failed,     // a read failed, or no memory: errno says why
};

// Plans the regions of the file `state` describes, reads their old bytes and
// makes their new ones, the tag's size and count as they will be.
ApeMade make_ape_change(const FileState& state, const ApeAnswers& answers, ApeChange* change);

// Frees what make_ape_change() took.
void free_ape_change(ApeChange* change);

#endif
