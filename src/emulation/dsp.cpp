#include "dsp.h"

#include <cstring>

// Written from the chip's documented behaviour; where the documents and the
// players' DSP differ, this one does as the players' does, because that is
// what a collector hears, and each such place says what the chip does
// instead. Samples are kept doubled, as 16-bit values with bit 0 clear,
// where the documents speak of 15-bit ones.

namespace {

constexpr unsigned voice_count = dsp_voice_count;

// FLG's bits.
constexpr unsigned flags_reset = 0x80;
constexpr unsigned flags_mute = 0x40;
constexpr unsigned flags_noise_rate = 0x1F;

// A BRR block: a header, then 8 bytes of two 4-bit samples each.
constexpr unsigned brr_block_size = 9;
constexpr unsigned brr_last_offset = 7;          // the last pair of data bytes
constexpr unsigned brr_end = 0x01;               // header bit 0
constexpr unsigned brr_end_and_loop = 0x03;      // header bits 0-1
constexpr unsigned brr_max_shift = 12;

constexpr unsigned directory_entry_size = 4;     // start, then loop address
constexpr unsigned directory_loop = 2;

constexpr std::uint32_t memory_size = 0x10000;   // 65536
constexpr std::uint8_t past_memory = 0xFF;       // what players read past it

constexpr std::int32_t envelope_max = 0x7FF;     // 2047
constexpr unsigned pitch_mask = 0x3FFF;
constexpr std::uint16_t position_max = 0x7FFF;
constexpr std::uint16_t position_next_group = 0x4000;  // four samples on
constexpr unsigned key_on_samples = 5;
constexpr unsigned echo_entry_size = 4;
constexpr std::uint32_t noise_at_load = 0x4000;

constexpr unsigned fast_rate = 31;               // every sample

// The Gaussian interpolation's weights, 512 of them.
const std::int32_t gauss[512] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
    2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5,
    6, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10,
    11, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 15, 16, 16, 17, 17,
    18, 19, 19, 20, 20, 21, 21, 22, 23, 23, 24, 24, 25, 26, 27, 27,
    28, 29, 29, 30, 31, 32, 32, 33, 34, 35, 36, 36, 37, 38, 39, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    58, 59, 60, 61, 62, 64, 65, 66, 67, 69, 70, 71, 73, 74, 76, 77,
    78, 80, 81, 83, 84, 86, 87, 89, 90, 92, 94, 95, 97, 99, 100, 102,
    104, 106, 107, 109, 111, 113, 115, 117, 118, 120, 122, 124, 126, 128, 130, 132,
    134, 137, 139, 141, 143, 145, 147, 150, 152, 154, 156, 159, 161, 163, 166, 168,
    171, 173, 175, 178, 180, 183, 186, 188, 191, 193, 196, 199, 201, 204, 207, 210,
    212, 215, 218, 221, 224, 227, 230, 233, 236, 239, 242, 245, 248, 251, 254, 257,
    260, 263, 267, 270, 273, 276, 280, 283, 286, 290, 293, 297, 300, 304, 307, 311,
    314, 318, 321, 325, 328, 332, 336, 339, 343, 347, 351, 354, 358, 362, 366, 370,
    374, 378, 381, 385, 389, 393, 397, 401, 405, 410, 414, 418, 422, 426, 430, 434,
    439, 443, 447, 451, 456, 460, 464, 469, 473, 477, 482, 486, 491, 495, 499, 504,
    508, 513, 517, 522, 527, 531, 536, 540, 545, 550, 554, 559, 563, 568, 573, 577,
    582, 587, 592, 596, 601, 606, 611, 615, 620, 625, 630, 635, 640, 644, 649, 654,
    659, 664, 669, 674, 678, 683, 688, 693, 698, 703, 708, 713, 718, 723, 728, 732,
    737, 742, 747, 752, 757, 762, 767, 772, 777, 782, 787, 792, 797, 802, 806, 811,
    816, 821, 826, 831, 836, 841, 846, 851, 855, 860, 865, 870, 875, 880, 884, 889,
    894, 899, 904, 908, 913, 918, 923, 927, 932, 937, 941, 946, 951, 955, 960, 965,
    969, 974, 978, 983, 988, 992, 997, 1001, 1005, 1010, 1014, 1019, 1023, 1027, 1032, 1036,
    1040, 1045, 1049, 1053, 1057, 1061, 1066, 1070, 1074, 1078, 1082, 1086, 1090, 1094, 1098, 1102,
    1106, 1109, 1113, 1117, 1121, 1125, 1128, 1132, 1136, 1139, 1143, 1146, 1150, 1153, 1157, 1160,
    1164, 1167, 1170, 1174, 1177, 1180, 1183, 1186, 1190, 1193, 1196, 1199, 1202, 1205, 1207, 1210,
    1213, 1216, 1219, 1221, 1224, 1227, 1229, 1232, 1234, 1237, 1239, 1241, 1244, 1246, 1248, 1251,
    1253, 1255, 1257, 1259, 1261, 1263, 1265, 1267, 1269, 1270, 1272, 1274, 1275, 1277, 1279, 1280,
    1282, 1283, 1284, 1286, 1287, 1288, 1290, 1291, 1292, 1293, 1294, 1295, 1296, 1297, 1297, 1298,
    1299, 1300, 1300, 1301, 1302, 1302, 1303, 1303, 1303, 1304, 1304, 1304, 1304, 1304, 1305, 1305,
};

// The catch-up offsets of the registers, in clocks (see dsp_access_offset):
// row = the high nibble, column = the low one.
const std::int8_t access_offsets[dsp_register_count] = {
    -1, 0, -11, -10, -15, -11, -2, -2, 4, 3, 14, 14, 26, 26, 14, 22,
    2, 3, 0, 1, -12, 0, 1, 1, 7, 6, 14, 14, 27, 14, 14, 23,
    5, 6, 3, 4, -1, 3, 4, 4, 10, 9, 14, 14, 26, -5, 14, 23,
    8, 9, 6, 7, 2, 6, 7, 7, 13, 12, 14, 14, 27, -4, 14, 24,
    11, 12, 9, 10, 5, 9, 10, 10, 16, 15, 14, 14, -2, -4, 14, 24,
    14, 15, 12, 13, 8, 12, 13, 13, 19, 18, 14, 14, -2, -36, 14, 24,
    17, 18, 15, 16, 11, 15, 16, 16, 22, 21, 14, 14, 28, -3, 14, 25,
    20, 21, 18, 19, 14, 18, 19, 19, 25, 24, 14, 14, 14, 29, 14, 25,
};
constexpr int access_offset_above = 29;  // DSPADDR $80-$FF

// When a rate fires. Rate r fires every P(r) samples: P is 2^n, 3·2^n or
// 5·2^n, and the three families fire at the samples k where k + 17, k + 1
// or k + 1273 is a multiple of P. The periods are the chip's; these phases
// are the players' (the chip's counter runs from its reset, which no file
// records).
enum class RateFamily : std::uint8_t { never, halves, thirds, fifths, always };
struct RateFiring {
    RateFamily family;
    std::uint16_t mask;  // 2^n - 1
};
const RateFiring rate_firings[32] = {
    {RateFamily::never, 0},
    {RateFamily::halves, 2047}, {RateFamily::thirds, 511}, {RateFamily::fifths, 255},
    {RateFamily::halves, 1023}, {RateFamily::thirds, 255}, {RateFamily::fifths, 127},
    {RateFamily::halves, 511}, {RateFamily::thirds, 127}, {RateFamily::fifths, 63},
    {RateFamily::halves, 255}, {RateFamily::thirds, 63}, {RateFamily::fifths, 31},
    {RateFamily::halves, 127}, {RateFamily::thirds, 31}, {RateFamily::fifths, 15},
    {RateFamily::halves, 63}, {RateFamily::thirds, 15}, {RateFamily::fifths, 7},
    {RateFamily::halves, 31}, {RateFamily::thirds, 7}, {RateFamily::fifths, 3},
    {RateFamily::halves, 15}, {RateFamily::thirds, 3}, {RateFamily::fifths, 1},
    {RateFamily::halves, 7}, {RateFamily::thirds, 1}, {RateFamily::fifths, 0},
    {RateFamily::halves, 3}, {RateFamily::thirds, 0},
    {RateFamily::halves, 1},
    {RateFamily::always, 0},
};
constexpr std::uint32_t rate_halves_start = 17;
constexpr std::uint32_t rate_thirds_start = 1;     // 3·0 + 1
constexpr std::uint32_t rate_fifths_start = 1273;  // 5·254 + 3
constexpr std::uint32_t rate_thirds_kept = 511;    // the largest mask of each family
constexpr std::uint32_t rate_fifths_kept = 255;

bool rate_fires(const Dsp& dsp, unsigned rate)
{
    const RateFiring firing = rate_firings[rate];
    switch (firing.family) {
    case RateFamily::halves:
        return (dsp.rate_count & firing.mask) == 0;
    case RateFamily::thirds:
        return dsp.rate_third_rest == 0 && (dsp.rate_thirds & firing.mask) == 0;
    case RateFamily::fifths:
        return dsp.rate_fifth_rest == 0 && (dsp.rate_fifths & firing.mask) == 0;
    case RateFamily::always:
        return true;
    default:
        return false;
    }
}

void count_rates(Dsp& dsp)
{
    dsp.rate_count = (dsp.rate_count + 1) & 0xFFFFU;
    if (++dsp.rate_third_rest == 3) {
        dsp.rate_third_rest = 0;
        dsp.rate_thirds = (dsp.rate_thirds + 1) & rate_thirds_kept;
    }
    if (++dsp.rate_fifth_rest == 5) {
        dsp.rate_fifth_rest = 0;
        dsp.rate_fifths = (dsp.rate_fifths + 1) & rate_fifths_kept;
    }
}

std::int32_t clamp16(std::int32_t value)
{
    if (value > INT16_MAX)
        return INT16_MAX;
    return value < INT16_MIN ? INT16_MIN : value;
}

// The low 16 bits as a signed number.
std::int32_t wrap16(std::int32_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFU));
}

// The low 32 bits as a signed number, as the players' sums keep them.
std::int32_t wrap32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFU));
}

std::int32_t signed_byte(std::uint8_t value)
{
    return static_cast<std::int8_t>(value);
}

// Players read past the 64 KiB as $FF where a directory entry runs over;
// the chip wraps to $0000.
std::uint8_t memory_byte(const std::uint8_t* ram, std::uint32_t address)
{
    return address < memory_size ? ram[address] : past_memory;
}

// The start (which = 0) or loop address (2) of the voice's sample, from the
// directory as it stands. Players do not wrap the entry's address.
std::uint16_t directory_address(const Dsp& dsp, const std::uint8_t* ram, unsigned voice, unsigned which)
{
    const std::uint32_t entry = std::uint32_t{dsp.regs[dsp_directory]} * 256U +
                                std::uint32_t{dsp.regs[voice * dsp_voice_stride + dsp_source_number]} * directory_entry_size +
                                which;
    return static_cast<std::uint16_t>(memory_byte(ram, entry) | memory_byte(ram, entry + 1) << 8);
}

// The four samples of two BRR data bytes through filter `Filter`, each after
// the two before it, kept twice in the ring from `slot` on.
template <unsigned Filter>
void decode_four(std::int16_t* ring, unsigned slot, unsigned bytes, unsigned shift)
{
    for (unsigned i = 0; i < 4; ++i, ++slot) {
        const std::int32_t n = static_cast<std::int32_t>((bytes >> (12 - 4 * i) & 0xFU) ^ 8U) - 8;
        std::int32_t s = 0;
        if (shift <= brr_max_shift)
            s = n * (1 << shift) >> 1;
        else
            s = n < 0 ? -2048 : 0;
        const std::int32_t o1 = ring[slot + brr_ring_size - 1] >> 1;
        const std::int32_t o2 = ring[slot + brr_ring_size - 2] >> 1;
        if (Filter == 1)
            s += o1 + (-o1 >> 4);
        else if (Filter == 2)
            s += 2 * o1 + (-3 * o1 >> 5) - o2 + (o2 >> 4);
        else if (Filter == 3)
            s += 2 * o1 + (-13 * o1 >> 6) - o2 + (3 * o2 >> 4);
        // Doubled, the clamped value's top bit is lost: the chip's 15-bit wrap.
        const auto sample = static_cast<std::int16_t>(wrap16(2 * clamp16(s)));
        ring[slot] = sample;
        ring[slot + brr_ring_size] = sample;
    }
}

// Decodes the next four samples of the voice's block into the ring, and
// moves on to the next block, or to the sample's loop after an END block.
void decode_group(Dsp& dsp, const std::uint8_t* ram, unsigned index, unsigned header)
{
    Voice& voice = dsp.voices[index];
    const auto first = static_cast<std::uint16_t>(voice.block + voice.block_offset);
    const unsigned bytes = unsigned{ram[first]} << 8 | ram[static_cast<std::uint16_t>(first + 1)];
    const unsigned shift = header >> 4;
    switch (header >> 2 & 3U) {
    case 0:
        decode_four<0>(voice.ring, voice.ring_write, bytes, shift);
        break;
    case 1:
        decode_four<1>(voice.ring, voice.ring_write, bytes, shift);
        break;
    case 2:
        decode_four<2>(voice.ring, voice.ring_write, bytes, shift);
        break;
    default:
        decode_four<3>(voice.ring, voice.ring_write, bytes, shift);
        break;
    }
    voice.ring_write = static_cast<std::uint8_t>((voice.ring_write + 4) % brr_ring_size);
    if (voice.block_offset < brr_last_offset) {
        voice.block_offset = static_cast<std::uint8_t>(voice.block_offset + 2);
        return;
    }
    voice.block_offset = 1;
    if ((header & brr_end) == 0) {
        voice.block = static_cast<std::uint16_t>(voice.block + brr_block_size);
        return;
    }
    voice.block = directory_address(dsp, ram, index, directory_loop);
    if (voice.key_on_delay == 0)
        dsp.regs[dsp_voice_end] = static_cast<std::uint8_t>(dsp.regs[dsp_voice_end] | 1U << index);
}

// The voice's sample at its position, before the envelope. The players'
// DSP sums the four weighted samples and shifts once (`exact` false) but
// for noise and for a voice that modulates the next one's pitch, where it
// shifts each term and wraps and clamps as the chip does for every voice.
std::int32_t interpolate(const Voice& voice, bool exact)
{
    const unsigned fraction = voice.position >> 4 & 0xFFU;
    const std::int16_t* s = voice.ring + voice.ring_write + (voice.position >> 12);
    if (!exact)
        return (s[0] * gauss[255 - fraction] + s[1] * gauss[511 - fraction] + s[2] * gauss[256 + fraction] +
                s[3] * gauss[fraction]) >> 11;
    std::int32_t sum = (s[0] * gauss[255 - fraction] >> 11) + (s[1] * gauss[511 - fraction] >> 11) +
                       (s[2] * gauss[256 + fraction] >> 11);
    sum = wrap16(sum) + (s[3] * gauss[fraction] >> 11);
    return clamp16(sum) & ~1;
}

// Steps the envelope from `e`; false when a released voice has reached 0,
// which then does nothing more this sample.
bool step_envelope(const Dsp& dsp, Voice& voice, const std::uint8_t* regs, std::int32_t e)
{
    if (voice.mode == EnvelopeMode::release) {
        e -= 8;
        voice.envelope = e > 0 ? e : 0;
        return e > 0;
    }
    unsigned rate = 0;
    std::int32_t boundary = 0;  // what a decay's end is read from
    const std::uint8_t adsr_1 = regs[dsp_adsr_1];
    if ((adsr_1 & 0x80U) != 0) {
        const std::uint8_t adsr_2 = regs[dsp_adsr_2];
        boundary = adsr_2;
        if (voice.mode == EnvelopeMode::attack) {
            rate = (adsr_1 & 0x0FU) * 2 + 1;
            e += rate == fast_rate ? 1024 : 32;
        } else if (voice.mode == EnvelopeMode::decay) {
            rate = (adsr_1 >> 4 & 7U) * 2 + 16;
            e -= 1 + ((e - 1) >> 8);
        } else {
            // Sustain: no change of mode, no clamp.
            rate = adsr_2 & 0x1FU;
            e -= 1 + ((e - 1) >> 8);
            voice.hidden = e;
            if (rate_fires(dsp, rate))
                voice.envelope = e;
            return true;
        }
    } else {
        const std::uint8_t gain = regs[dsp_gain];
        boundary = gain;
        rate = gain & 0x1FU;
        switch (gain >> 5) {
        case 4:
            e -= 32;
            break;
        case 5:
            e -= 1 + ((e - 1) >> 8);
            break;
        case 6:
            e += 32;
            break;
        case 7:
            // A negative last value counts as above the bend.
            e += static_cast<std::uint32_t>(voice.hidden) >= 0x600U ? 8 : 32;
            break;
        default:
            rate = fast_rate;
            e = (gain & 0x7F) * 16;
            break;
        }
    }
    if (voice.mode == EnvelopeMode::decay && (e >> 8) == (boundary >> 5))
        voice.mode = EnvelopeMode::sustain;
    voice.hidden = e;
    if (e < 0 || e > envelope_max) {
        e = e < 0 ? 0 : envelope_max;
        if (voice.mode == EnvelopeMode::attack)
            voice.mode = EnvelopeMode::decay;
    }
    if (rate_fires(dsp, rate))
        voice.envelope = e;
    return true;
}

// The five samples of a key-on: the sample's start read, the ring filled
// with its first twelve samples, the envelope held at 0. Returns the
// header the sample goes on with.
unsigned count_key_on(Dsp& dsp, const std::uint8_t* ram, unsigned index, unsigned header)
{
    Voice& voice = dsp.voices[index];
    --voice.key_on_delay;
    if (voice.key_on_delay == key_on_samples - 1) {
        voice.block = directory_address(dsp, ram, index, 0);
        voice.block_offset = 1;
        voice.ring_write = 0;
        header = 0;
    }
    voice.envelope = 0;
    voice.hidden = 0;
    voice.position = voice.key_on_delay >= 1 && voice.key_on_delay <= 3 ? position_next_group : 0;
    return header;
}

struct Sums {
    std::int32_t main_left, main_right, echo_left, echo_right;
};

// One voice's part of a sample; `modulation` is the voice before's output
// on the way in, this one's on the way out.
void run_voice(Dsp& dsp, std::uint8_t* ram, unsigned index, std::int32_t* modulation, Sums* sums)
{
    Voice& voice = dsp.voices[index];
    std::uint8_t* regs = dsp.regs + std::size_t{index} * dsp_voice_stride;
    const unsigned bit = 1U << index;
    // A voice released to silence, with no key-on to come, only shows it.
    if (voice.envelope == 0 && voice.mode == EnvelopeMode::release && voice.key_on_delay == 0 &&
        ((dsp.samples & 1U) == 0 || (dsp.keyed & bit) == 0)) {
        regs[dsp_envelope_out] = 0;
        regs[dsp_voice_out] = 0;
        *modulation = 0;
        return;
    }
    unsigned header = ram[voice.block];
    std::int32_t step = static_cast<std::int32_t>((regs[dsp_pitch_high] << 8 | regs[dsp_pitch_low]) & pitch_mask);
    if (index > 0 && (dsp.regs[dsp_pitch_modulation] & bit) != 0)
        step += (*modulation >> 5) * step >> 10;
    if (voice.key_on_delay > 0) {
        header = count_key_on(dsp, ram, index, header);
        step = 0;
    }

    regs[dsp_envelope_out] = static_cast<std::uint8_t>(voice.envelope >> 4);
    std::int32_t out = 0;
    if (voice.envelope != 0) {
        const bool noise = (dsp.regs[dsp_noise_on] & bit) != 0;
        const bool exact = noise || (dsp.regs[dsp_pitch_modulation] >> 1 & bit) != 0;
        const std::int32_t sample = noise ? wrap16(static_cast<std::int32_t>(dsp.noise) * 2) : interpolate(voice, exact);
        out = sample * voice.envelope >> 11;
        // The chip clears bit 0 for every voice; the players only here.
        if (exact)
            out &= ~1;
    }
    sums->main_left += out * signed_byte(regs[dsp_volume_left]);
    sums->main_right += out * signed_byte(regs[dsp_volume_right]);
    if ((dsp.regs[dsp_echo_on] & bit) != 0) {
        sums->echo_left += out * signed_byte(regs[dsp_volume_left]);
        sums->echo_right += out * signed_byte(regs[dsp_volume_right]);
    }
    regs[dsp_voice_out] = static_cast<std::uint8_t>(out >> 8);
    *modulation = out;

    // A one-shot sample falls silent as the decoder enters its last block.
    std::int32_t e = voice.envelope;
    if ((dsp.regs[dsp_flags] & flags_reset) != 0 || (header & brr_end_and_loop) == brr_end) {
        voice.mode = EnvelopeMode::release;
        e = 0;
    }
    if ((dsp.samples & 1U) != 0) {
        if ((dsp.key_off & bit) != 0)
            voice.mode = EnvelopeMode::release;
        if ((dsp.keyed & bit) != 0) {
            voice.key_on_delay = key_on_samples;
            voice.mode = EnvelopeMode::attack;
            dsp.regs[dsp_voice_end] = static_cast<std::uint8_t>(dsp.regs[dsp_voice_end] & ~bit);
        }
    }
    // The players' DSP neither decodes nor moves on in a voice released to
    // 0; the chip decodes on in release.
    if (voice.key_on_delay == 0 && !step_envelope(dsp, voice, regs, e))
        return;

    const std::uint16_t old = voice.position;
    const std::int32_t position = static_cast<std::int32_t>(old & pitch_mask) + step;
    voice.position = static_cast<std::uint16_t>(position < position_max ? position : position_max);
    if (old >= position_next_group)
        decode_group(dsp, ram, index, header);
}

// The echo: this sample's entry of the buffer read into the filter's
// history, the filter's output returned, and the entry written back with
// the voices' echo and the feedback unless FLG forbids.
void run_echo(Dsp& dsp, std::uint8_t* ram, const Sums& sums, std::int32_t* fir_left, std::int32_t* fir_right)
{
    const std::uint8_t* regs = dsp.regs;
    const auto address = static_cast<std::uint16_t>(regs[dsp_echo_start] * 256U + dsp.echo_index);
    // A new length takes effect as the index passes 0.
    if (dsp.echo_index == 0)
        dsp.echo_length = (regs[dsp_echo_delay] & echo_delay_mask) * echo_bytes_per_delay;
    dsp.echo_index += echo_entry_size;
    if (dsp.echo_index >= dsp.echo_length)
        dsp.echo_index = 0;

    const unsigned newest = dsp.echo_history_next;
    dsp.echo_history[newest][0] = static_cast<std::int16_t>(ram[address] | ram[address + 1] << 8);
    dsp.echo_history[newest][1] = static_cast<std::int16_t>(ram[address + 2] | ram[address + 3] << 8);
    dsp.echo_history_next = static_cast<std::uint8_t>((newest + 1) & 7U);
    // FIR0 takes the oldest entry. The players' filter is exact; the chip's
    // shifts each tap and wraps.
    std::int32_t left = 0;
    std::int32_t right = 0;
    for (unsigned tap = 0; tap < 8; ++tap) {
        const std::int32_t c = signed_byte(regs[dsp_fir_first + tap * dsp_voice_stride]);
        const std::int32_t* entry = dsp.echo_history[(newest + 1 + tap) & 7U];
        left += entry[0] * c;
        right += entry[1] * c;
    }
    *fir_left = left;
    *fir_right = right;
    if ((regs[dsp_flags] & flags_echo_write_off) != 0)
        return;
    const std::int32_t feedback = signed_byte(regs[dsp_echo_feedback]);
    const std::int32_t new_left = clamp16((sums.echo_left >> 7) + (wrap32(std::int64_t{left} * feedback) >> 14));
    const std::int32_t new_right = clamp16((sums.echo_right >> 7) + (wrap32(std::int64_t{right} * feedback) >> 14));
    ram[address] = static_cast<std::uint8_t>(new_left & 0xFF);
    ram[address + 1] = static_cast<std::uint8_t>(new_left >> 8 & 0xFF);
    ram[address + 2] = static_cast<std::uint8_t>(new_right & 0xFF);
    ram[address + 3] = static_cast<std::uint8_t>(new_right >> 8 & 0xFF);
}

// The main mix of one side, its 32-bit sum wrapping as the players' does.
// The chip shifts each part by 7 and inverts the result.
std::int16_t mix(std::int32_t voices, std::uint8_t volume, std::int32_t fir, std::uint8_t echo_volume)
{
    const std::int64_t sum = std::int64_t{voices} * signed_byte(volume) + std::int64_t{fir} * signed_byte(echo_volume);
    return static_cast<std::int16_t>(clamp16(wrap32(sum) >> 14));
}

void run_sample(Dsp& dsp, std::uint8_t* ram)
{
    std::uint8_t* regs = dsp.regs;
    // Key-on and key-off are taken every other sample. A voice keyed at one
    // poll cannot be keyed at the next.
    if ((dsp.samples & 1U) != 0) {
        dsp.keyed = static_cast<std::uint8_t>(dsp.key_latch & ~dsp.keyed);
        dsp.key_latch = dsp.keyed;
        dsp.key_off = regs[dsp_key_off];
    }
    if (rate_fires(dsp, regs[dsp_flags] & flags_noise_rate))
        dsp.noise = ((dsp.noise >> 1 ^ dsp.noise) & 1U) << 14 | dsp.noise >> 1;

    Sums sums {0, 0, 0, 0};
    std::int32_t modulation = 0;
    for (unsigned index = 0; index < voice_count; ++index)
        run_voice(dsp, ram, index, &modulation, &sums);
    std::int32_t fir_left = 0;
    std::int32_t fir_right = 0;
    run_echo(dsp, ram, sums, &fir_left, &fir_right);

    StereoSample out {0, 0};
    if ((regs[dsp_flags] & flags_mute) == 0) {
        out.left = mix(sums.main_left, regs[dsp_main_volume_left], fir_left, regs[dsp_echo_volume_left]);
        out.right = mix(sums.main_right, regs[dsp_main_volume_right], fir_right, regs[dsp_echo_volume_right]);
    }
    if (dsp.output_count < dsp_output_room)
        dsp.output[dsp.output_count++] = out;
    ++dsp.samples;
    count_rates(dsp);
}

} // namespace

// A file records none of the DSP's inner state: every voice starts
// released and silent, as in players.
void load_dsp(const std::uint8_t* regs, Dsp* dsp)
{
    std::memset(dsp, 0, sizeof *dsp);
    std::memcpy(dsp->regs, regs, sizeof dsp->regs);
    for (Voice& voice : dsp->voices) {
        voice.mode = EnvelopeMode::release;
        voice.block_offset = 1;
    }
    dsp->key_latch = regs[dsp_key_on];
    dsp->noise = noise_at_load;
    dsp->rate_count = rate_halves_start;
    dsp->rate_thirds = 0;
    dsp->rate_third_rest = rate_thirds_start;
    dsp->rate_fifths = rate_fifths_start / 5;
    dsp->rate_fifth_rest = rate_fifths_start % 5;
}

void run_dsp(Dsp* dsp, std::uint8_t* ram, std::int64_t clock)
{
    // Sample k is due at clock 33 + 32k.
    while (33 + static_cast<std::int64_t>(dsp->samples) * dsp_clocks_per_sample <= clock)
        run_sample(*dsp, ram);
}

int dsp_access_offset(unsigned address)
{
    return address < dsp_register_count ? access_offsets[address] : access_offset_above;
}

std::uint8_t read_dsp(const Dsp& dsp, unsigned address)
{
    return dsp.regs[address & (dsp_register_count - 1)];
}

void write_dsp(Dsp* dsp, unsigned address, std::uint8_t value)
{
    if (address >= dsp_register_count)
        return;
    // ENDX takes any write as an acknowledgement, and clears.
    dsp->regs[address] = address == dsp_voice_end ? 0 : value;
    if (address == dsp_key_on)
        dsp->key_latch = value;
}
