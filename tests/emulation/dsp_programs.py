"""Made SPC programs for each part of the DSP, for oracle_test.py.

Each program keys voices on BRR samples made here and writes the DSP's
registers at random moments, weighted towards one part of the chip: the
BRR filters and shifts with their clamps, the envelopes (every ADSR and
GAIN mode and rate, switched while a note plays), noise and its rates,
pitch modulation, the echo (every FIR tap, feedback, length and start, FLG's
echo-write bit), key-on and key-off close together with ENDX written and
the DSP's own registers read back, and FLG's mute and reset.
"""

HEADER_SIZE = 256
CODE = 0x0200
DIRECTORIES = (0x1000, 0x1100)   # the same samples in another order
SAMPLES = 0x1200
SAMPLES_END = 0x7800
ECHO_FIRST_PAGE = 0x80           # ESA: the echo stays in $8000-$FFFF
ECHO_LAST_PAGE = 0x88
SAMPLE_COUNT = 24


def spc_file(ram, pc, regs):
    header = bytearray(HEADER_SIZE)
    header[0:33] = b'SNES-SPC700 Sound File Data v0.30'
    header[33:37] = bytes([26, 26, 27, 30])
    header[37], header[38] = pc & 0xFF, pc >> 8
    header[42], header[43] = 0x02, 0xEF
    dsp = bytearray(128)
    for k, v in regs.items():
        dsp[k] = v
    return bytes(header) + bytes(ram) + bytes(dsp) + bytes(128)


def brr_sample(rng, focus):
    """A sample's blocks and its loop block: every shift and filter where
    BRR is the focus, nibbles at their extremes now and then so that the
    filters clamp, END with or without LOOP at its end, and stray LOOP and
    END bits before it."""
    blocks = rng.randrange(1, 12)
    data = bytearray()
    for b in range(blocks):
        shift = rng.randrange(16) if focus == 'brr' else rng.choice([8, 9, 10, 11, 12])
        filt = rng.randrange(4)
        if b == blocks - 1:
            flags = rng.choice([1, 3, 3, 3])
        else:
            flags = rng.choice([0] * 8 + [2, 3])
        style = rng.randrange(4)
        nibbles = []
        for i in range(16):
            if style == 0:
                nibbles.append(rng.randrange(16))
            elif style == 1:
                nibbles.append(rng.choice([7, 8]))
            elif style == 2:
                nibbles.append(7 if (i // 4) % 2 else 8)
            else:
                nibbles.append(rng.choice([0, 1, 15, 2, 14]))
        data.append(shift << 4 | filt << 2 | flags)
        data += bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, 16, 2))
    return data, rng.randrange(blocks)


class Score:
    """The CPU's program: DSP writes and reads, and waits between them."""

    def __init__(self):
        self.code = bytearray()

    def write(self, reg, value):                    # MOV $F2,#r; MOV $F3,#v
        self.code += bytes([0x8F, reg, 0xF2, 0x8F, value & 0xFF, 0xF3])

    def copy(self, source, target):                 # a register read back, into another
        self.code += bytes([0x8F, source, 0xF2, 0xE4, 0xF3, 0x8F, target, 0xF2, 0xC4, 0xF3])

    def wait(self, rng):
        kind = rng.randrange(4)
        if kind == 0:
            return                                  # writes back to back
        if kind == 1:
            self.code += bytes([0x8D, rng.randrange(1, 16), 0xFE, 0xFE])    # MOV Y,#; DBNZ Y
        elif kind == 2:
            self.code += bytes([0x8D, rng.randrange(1, 256), 0xFE, 0xFE])
        else:                                       # MOV X,#; MOV Y,#$FF; DBNZ Y; DEC X; BNE
            self.code += bytes([0xCD, rng.randrange(1, 40), 0x8D, 0xFF, 0xFE, 0xFE, 0x1D, 0xD0, 0xF9])

    def finish(self):
        self.code += bytes([0x2F, 0xFE])            # BRA to itself
        return self.code


ACTIONS = ['key', 'key off', 'pitch', 'volume', 'envelope', 'noise', 'modulation', 'echo', 'flags',
           'end', 'read', 'directory', 'source']
FOCUS = {
    'brr': {'key': 6, 'pitch': 4, 'source': 4},
    'envelope': {'envelope': 10, 'key': 4, 'key off': 3},
    'noise': {'noise': 8, 'key': 2},
    'modulation': {'modulation': 8, 'pitch': 6, 'volume': 2},
    'echo': {'echo': 12, 'volume': 2},
    'keys': {'key': 8, 'key off': 6, 'end': 4, 'read': 4},
    'flags': {'flags': 8, 'key': 3},
    'mixed': {},
}


def voice_setup(rng, voice, focus):
    v = voice << 4
    regs = {v | 0: rng.randrange(256), v | 1: rng.randrange(256), v | 2: rng.randrange(256),
            v | 3: rng.randrange(0x08, 0x20), v | 4: rng.randrange(SAMPLE_COUNT)}
    if focus == 'envelope' or rng.randrange(2):
        regs.update({v | 5: rng.randrange(256), v | 6: rng.randrange(256), v | 7: rng.randrange(256)})
    else:
        regs.update({v | 5: 0, v | 7: rng.randrange(0x40, 0x80)})
    return regs


def action(score, rng, kind, focus):
    voice = rng.randrange(8) << 4
    if kind == 'key':
        for reg, value in voice_setup(rng, voice >> 4, focus).items():
            if rng.randrange(2):
                score.write(reg, value)
        score.write(0x4C, rng.randrange(1, 256))
    elif kind == 'key off':
        score.write(0x5C, rng.randrange(256))
        score.wait(rng)
        score.write(0x5C, 0)
    elif kind == 'pitch':
        score.write(voice | 2, rng.randrange(256))
        score.write(voice | 3, rng.randrange(256) if rng.randrange(4) == 0 else rng.randrange(0x04, 0x30))
    elif kind == 'volume':
        score.write(voice | rng.randrange(2), rng.choice([0x80, 0x7F, rng.randrange(256)]))
    elif kind == 'envelope':
        score.write(voice | rng.choice([5, 6, 7, 7]), rng.randrange(256))
    elif kind == 'noise':
        score.write(rng.choice([0x3D, 0x6C]), rng.randrange(256) & (0xFF if rng.randrange(2) else 0x1F))
    elif kind == 'modulation':
        score.write(0x2D, rng.randrange(256))
    elif kind == 'echo':
        reg, value = rng.choice([
            (0x4D, rng.randrange(256)), (0x0D, rng.choice([0x80, 0x7F, rng.randrange(256)])),
            (rng.randrange(8) << 4 | 0x0F, rng.choice([0x80, 0x7F, rng.randrange(256)])),
            (rng.choice([0x2C, 0x3C]), rng.randrange(256)), (0x7D, rng.randrange(16)),
            (0x6D, rng.randrange(ECHO_FIRST_PAGE, ECHO_LAST_PAGE + 1)), (0x6C, rng.choice([0x00, 0x20]))])
        score.write(reg, value)
    elif kind == 'flags':
        score.write(0x6C, rng.choice([0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, rng.randrange(256)]))
    elif kind == 'end':
        score.write(0x7C, rng.randrange(256))
    elif kind == 'read':
        score.copy(rng.choice([0x7C, voice | 8, voice | 9, 0x4C]), (rng.randrange(8) << 4) | rng.randrange(2))
    elif kind == 'directory':
        score.write(0x5D, DIRECTORIES[rng.randrange(2)] >> 8)
    else:
        score.write(voice | 4, rng.randrange(SAMPLE_COUNT))


def program(rng, focus):
    ram = bytearray(65536)
    address = SAMPLES
    entries = []
    for _ in range(SAMPLE_COUNT):
        data, loop_block = brr_sample(rng, focus)
        if address + len(data) > SAMPLES_END:
            data, loop_block = data[:9], 0
            data[0] |= 3
        ram[address:address + len(data)] = data
        entries.append((address, address + 9 * loop_block))
        address += len(data)
    for d, directory in enumerate(DIRECTORIES):
        order = entries if d == 0 else entries[::-1]
        for i, (start, loop) in enumerate(order):
            ram[directory + 4 * i:directory + 4 * i + 4] = bytes([start & 0xFF, start >> 8, loop & 0xFF, loop >> 8])

    regs = {0x0C: rng.randrange(0x20, 0x80), 0x1C: rng.choice([0x60, 0xA0, rng.randrange(256)]),
            0x5D: DIRECTORIES[0] >> 8, 0x6D: ECHO_FIRST_PAGE, 0x7D: rng.randrange(16),
            0x6C: rng.choice([0x00, 0x20, 0x20]), 0x4C: 0xFF}
    for voice in range(8):
        regs.update(voice_setup(rng, voice, focus))
    if focus == 'echo':
        regs.update({0x2C: rng.randrange(256), 0x3C: rng.randrange(256), 0x4D: rng.randrange(256),
                     0x0D: rng.randrange(256)})
        regs.update({k << 4 | 0x0F: rng.randrange(256) for k in range(8)})

    weights = {kind: 1 for kind in ACTIONS}
    weights.update(FOCUS[focus])
    kinds = [kind for kind, weight in weights.items() for _ in range(weight)]
    score = Score()
    while len(score.code) < 0x0C00:
        action(score, rng, rng.choice(kinds), focus)
        score.wait(rng)
    ram[CODE:CODE + len(score.code)] = score.finish()
    return spc_file(ram, CODE, regs)


def key_on_end_program(rng):
    """Voice 0 keyed on again and again while its one-block looped sample
    ends every few samples, ENDX read back into a volume after each key-on
    and cleared: a block that ends in the key-on's own sample sets no ENDX."""
    ram = bytearray(65536)
    ram[SAMPLES:SAMPLES + 9] = bytes([0xB3]) + bytes(rng.randrange(256) for _ in range(8))
    ram[DIRECTORIES[0]:DIRECTORIES[0] + 4] = bytes([SAMPLES & 0xFF, SAMPLES >> 8] * 2)
    regs = {0x0C: 0x7F, 0x1C: 0x7F, 0x5D: DIRECTORIES[0] >> 8, 0x6C: 0x20, 0x4C: 0x03, 0x00: 0x40, 0x01: 0x40,
            0x02: 0xFF, 0x03: 0x3F, 0x04: 0, 0x05: 0, 0x07: 0x7F, 0x10: 0x20, 0x12: 0, 0x13: 0x10, 0x17: 0x7F}
    score = Score()
    while len(score.code) < 0x0C00:
        score.write(0x02, rng.randrange(256))
        score.write(0x03, rng.randrange(0x20, 0x40))
        score.write(0x4C, 0x01)
        score.code += bytes([0x8D, rng.randrange(1, 12), 0xFE, 0xFE])
        score.copy(0x7C, 0x11)
        score.write(0x7C, 0)
        score.code += bytes([0x8D, rng.randrange(1, 40), 0xFE, 0xFE])
    ram[CODE:CODE + len(score.code)] = score.finish()
    return spc_file(ram, CODE, regs)


def programs(rng, each=4):
    made = [(f'dsp-{focus.replace(" ", "-")}-{i}', program(rng, focus)) for focus in FOCUS for i in range(each)]
    return made + [(f'dsp-key-on-end-{i}', key_on_end_program(rng)) for i in range(2)]
