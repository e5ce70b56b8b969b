// Prints the DSP, CONTROL and timer-target writes that the sound program of
// an SPC file makes in its first SECONDS, one line each, in the form of the
// reference log the tests compare it with:
//   CLOCK w RR VV    a DSP register written
//   CLOCK c AA VV    $F0+AA written: CONTROL (01) or a timer's target (0A-0C)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emulation/sound_unit.h"
#include "emulation/spc700.h"
#include "spc_header.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dsp_log SECONDS FILE.spc\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    std::FILE* in = std::fopen(argv[2], "rb");
    if (in == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::vector<unsigned char> file(sound_state_end);
    const std::size_t got = std::fread(file.data(), 1, file.size(), in);
    std::fclose(in);
    if (got != file.size()) {
        std::fprintf(stderr, "%s: shorter than an SPC file\n", argv[2]);
        return 1;
    }
    static SoundUnit unit;
    Spc700 cpu {};
    load_sound_unit(file.data() + ram_offset, file.data() + dsp_registers_offset, &unit);
    load_spc700(file.data(), &cpu);
    const auto end = static_cast<std::uint64_t>(seconds * clocks_per_second);
    while (cpu.clock < end && !cpu.halted) {
        run_spc700(&cpu, &unit, end);
        for (unsigned i = 0; i < unit.write_count; ++i) {
            const UnitWrite& w = unit.writes[i];
            if (w.clock <= end)
                std::printf("%llu %c %02X %02X\n", static_cast<unsigned long long>(w.clock),
                            w.kind == WriteKind::dsp ? 'w' : 'c', w.address, w.value);
        }
        empty_writes(&unit);
    }
    return 0;
}
