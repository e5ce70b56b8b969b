#!/usr/bin/env python3
"""The SPC700, its timers and the DSP against libgme's output.

    oracle_test.py DSP_ORACLE SHARED_DIR [RUVEL]

DSP_ORACLE is this project's tests/emulation/dsp_oracle: it plays SPC files
with this project's emulation and with libgme and compares their samples.
A CPU that makes another write, or the same write at another clock, changes
the samples, so the CPU's programs here make what they compute audible:
eight voices hold a steady note, and each result goes to one of their
sixteen volumes. Compared: the first 60 s of every real SPC file in
SHARED_DIR/spc-music; programs assembled here that run each opcode of the
opcode table in SHARED_DIR/spc700.md on random states and write what it
left (registers, flags, memory, the clock); programs that drive the timers,
CONTROL, the ports and the DSP's register file from I/O bytes and an echo
buffer loaded as a file's are; programs that read through pointers in the
I/O page; and programs for each part of the DSP (dsp_programs.py). With
RUVEL, the WAV file that `ruvel --wav` writes of a real file too, up to its
fade. Exits 77 (skipped) where the oracle or the files are absent.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

import dsp_programs

SECONDS_OF_MUSIC = 60
SECONDS_OF_PROGRAM = 2


# --- A small assembler of test programs ------------------------------------

HEADER_SIZE = 256
CODE = 0x2000         # past the m.b operands
DATA = 0x8000         # absolute operands
BIT_DATA = 0x1000     # m.b operands: 13-bit addresses
SAFE_DP = range(0x20, 0x80)
EDGES = [0x00, 0x01, 0x02, 0x06, 0x09, 0x0F, 0x10, 0x7F, 0x80, 0x81, 0x99, 0x9A, 0xF0, 0xFE, 0xFF]


# The listening voices: each plays a steady looped sample from
# LISTENING_DIRECTORY, and the results set their volumes; the main volume
# low enough that no sum of them wraps.
LISTENING_DIRECTORY = 0x0300
LISTENING_SAMPLE = 0x0400
LISTENING_REGISTERS = [v << 4 | side for v in range(8) for side in (0, 1)]


def listening_registers():
    regs = {0x0C: 16, 0x1C: 16, 0x5D: LISTENING_DIRECTORY >> 8, 0x4C: 0xFF, 0x6C: 0x20}
    for v in range(8):
        regs.update({v << 4 | 2: 0x00, v << 4 | 3: 0x10, v << 4 | 4: 0, v << 4 | 5: 0, v << 4 | 7: 0x7F})
    return regs


def listen(ram):
    ram[LISTENING_DIRECTORY:LISTENING_DIRECTORY + 4] = bytes([LISTENING_SAMPLE & 0xFF, LISTENING_SAMPLE >> 8] * 2)
    ram[LISTENING_SAMPLE:LISTENING_SAMPLE + 9] = bytes([0xC3] + [0x77] * 8)   # shift 12, loop and end


def spc_file(ram, pc=CODE, dsp=None):
    return dsp_programs.spc_file(ram, pc, {**listening_registers(), **(dsp or {})})


class Program:
    def __init__(self):
        self.ram = bytearray(65536)
        self.ram[0xF1] = 0x00   # CONTROL: timers off, RAM under the ROM
        self.ram[0xFA:0xFD] = bytes([0, 0, 0])
        self.code = bytearray()
        self.next_reg = 0

    def emit(self, *data):
        self.code += bytes(data)

    def here(self):
        return CODE + len(self.code)

    def store(self, address, value):   # MOV A,#v; MOV !a,A
        self.emit(0xE8, value, 0xC5, address & 0xFF, address >> 8)

    def dsp_write_a(self):             # MOV $F2,#r; MOV $F3,A, with P clear
        reg = LISTENING_REGISTERS[self.next_reg % len(LISTENING_REGISTERS)]
        self.next_reg += 1
        self.emit(0x8F, reg, 0xF2, 0xC4, 0xF3)

    def finish(self):
        self.emit(0x2F, 0xFE)          # BRA to itself
        assert CODE + len(self.code) < DATA, 'the program runs into its data'
        self.ram[CODE:CODE + len(self.code)] = self.code
        listen(self.ram)
        return self.ram


MODES = {}


def read_opcode_table(reference):
    rows = re.findall(r'^\| ([0-9A-F]{2}) \| ([^|]+) \| ([^|]+) \| (\d) \| [^|]+ \| [^|]+ '
                      r'\| ([0-9A-F]{2}) \| ([^|]+) \| ([^|]+) \| (\d) \|', reference, re.M)
    for row in rows:
        for op, name, mode, size in (row[0:4], row[4:8]):
            MODES[int(op, 16)] = (name.strip(), mode.strip(), int(size))
    assert len(MODES) == 256, f'{len(MODES)} opcodes in the table'


def dp_address(psw, offset):
    return (0x100 if psw & 0x20 else 0) | (offset & 0xFF)


def one_case(p, op, rng):
    """Appends the setup, the instruction and the dump of one case."""
    name, mode, size = MODES[op]

    def value():
        # The edges where flags change, often; small values make a MUL's
        # high byte 0 and a DIV's quotient fit.
        return rng.choice(EDGES) if rng.randrange(2) else rng.randrange(256)

    a, x, y = value(), value(), value()
    psw = rng.randrange(256)
    touched = []
    operands = []
    nops = 0
    pre = []     # (address, value) stored before the registers are set

    def dp_pick():
        return rng.choice(SAFE_DP)

    def data(address):
        pre.append((address, value()))
        touched.append(address)

    if mode == 'imm':
        operands = [rng.randrange(256)]
    if mode == 'upage':
        operands = [rng.randrange(0xBD)]   # its JMP clear of the TCALL vectors
    if mode == 'dp' or mode == 'dp.bit':
        d = dp_pick()
        operands = [d]
        data(dp_address(psw, d))
        data(dp_address(psw, d + 1))   # the word forms
    elif mode in ('dp+X', 'dp+Y'):
        e = dp_pick()
        operands = [(e - (x if mode == 'dp+X' else y)) & 0xFF]
        data(dp_address(psw, e))
    elif mode == 'abs':
        t = DATA + rng.randrange(256)
        operands = [t & 0xFF, t >> 8]
        data(t)
    elif mode in ('abs+X', 'abs+Y'):
        t = DATA + rng.randrange(256)
        b = t - (x if mode == 'abs+X' else y)
        operands = [b & 0xFF, b >> 8]
        data(t)
    elif mode in ('(X)', '(X)+'):
        x = dp_pick()
        data(dp_address(psw, x))
    elif mode == '(X),(Y)':
        x, y = rng.sample(list(SAFE_DP), 2)
        data(dp_address(psw, x))
        data(dp_address(psw, y))
    elif mode in ('[d+X]', '[d]+Y'):
        e = rng.choice(SAFE_DP[:-1])
        if rng.randrange(4) == 0:
            # The pointer's low byte last in page 1: its high byte is read
            # from $0200 by players, from $0100 by the console.
            psw |= 0x20
            e = 0xFF
            pre.append((0x0100, rng.randrange(256)))
        t = DATA + rng.randrange(256)
        if mode == '[d+X]':
            operands = [(e - x) & 0xFF]
            pointer = t
        else:
            operands = [e]
            pointer = (t - y) & 0xFFFF
        pre.append((dp_address(psw, e), pointer & 0xFF))
        pre.append((dp_address(psw, e + 1), pointer >> 8))
        data(t)
    elif mode == 'dp,dp':
        s, d = rng.sample(list(SAFE_DP), 2)
        operands = [s, d]
        data(dp_address(psw, s))
        data(dp_address(psw, d))
    elif mode == 'dp,imm':
        d = dp_pick()
        operands = [rng.randrange(256), d]
        data(dp_address(psw, d))
    elif mode == 'm.b':
        t = BIT_DATA + rng.randrange(256)
        w = t | rng.randrange(8) << 13
        operands = [w & 0xFF, w >> 8]
        data(t)
    elif mode in ('rel', 'dp,rel', 'dp+X,rel', 'dp.bit,rel'):
        nops = rng.randrange(8)
        if mode == 'rel':
            operands = [nops]
            if op == 0xFE:   # DBNZ Y: reach 0 now and then
                y = rng.choice([1, 2, y])
        elif mode == 'dp+X,rel':
            e = dp_pick()
            operands = [(e - x) & 0xFF, nops]
            data(dp_address(psw, e))
        else:
            d = dp_pick()
            operands = [d, nops]
            data(dp_address(psw, d))
        if touched and rng.randrange(3) == 0:   # CBNE and DBNZ on equal values, BBS on set bits
            pre[-1] = (pre[-1][0], rng.choice([a, 1, 0xFF]))

    # What the jumps, calls and returns need: their target is the dump.
    before = []    # ('store16', address) / ('jump', address) / ('push', value) / ('return', count)
    if name.startswith('TCALL') or name == 'BRK':
        n = 0 if name == 'BRK' else int(name.split()[1])
        before.append(('store16', 0xFFDE - 2 * n))
    elif name.startswith('PCALL'):
        before.append(('jump', 0xFF00 + operands[0]))
    elif name == 'RET':
        before.append(('return', None))
    elif name == 'RET1':
        before.append(('return', rng.randrange(256)))
    elif op == 0x1F:   # JMP [!a+X]
        table = DATA + 0x200 + rng.randrange(64) * 2
        b = table - x
        operands = [b & 0xFF, b >> 8]
        before.append(('store16', table))
    elif name.startswith('POP'):
        before.append(('push', rng.randrange(256)))
    targets_dump = op in (0x3F, 0x5F)   # CALL !a, JMP !a

    def assemble(dump):
        code = bytearray()
        for address, value in pre:
            code += bytes([0xE8, value, 0xC5, address & 0xFF, address >> 8])
        for kind, arg in before:
            if kind == 'store16':
                for i, byte in enumerate((dump & 0xFF, dump >> 8)):
                    code += bytes([0xE8, byte, 0xC5, (arg + i) & 0xFF, (arg + i) >> 8])
            elif kind == 'jump':
                for i, byte in enumerate((0x5F, dump & 0xFF, dump >> 8)):
                    code += bytes([0xE8, byte, 0xC5, (arg + i) & 0xFF, (arg + i) >> 8])
            elif kind == 'push':
                code += bytes([0xE8, arg, 0x2D])
            else:
                code += bytes([0xE8, dump >> 8, 0x2D, 0xE8, dump & 0xFF, 0x2D])
                if arg is not None:
                    code += bytes([0xE8, arg, 0x2D])
        code += bytes([0xE8, psw, 0x2D])             # the flags, pushed
        code += bytes([0xE8, a, 0xCD, x, 0x8D, y])   # MOV A / X / Y, #
        code += bytes([0x8E])                        # POP PSW
        if targets_dump:
            code += bytes([op, dump & 0xFF, dump >> 8])
        else:
            code += bytes([op, *operands])
        if mode.endswith('rel'):
            code += bytes(nops)
        return code

    size = len(assemble(0))
    p.code += assemble(p.here() + size)

    # The dump: the flags first, then the direct page back to 0.
    p.emit(0x0D, 0x20)                         # PUSH PSW; CLRP
    p.dsp_write_a()
    p.emit(0x7D); p.dsp_write_a()              # MOV A,X
    p.emit(0xDD); p.dsp_write_a()              # MOV A,Y
    p.emit(0xAE); p.dsp_write_a()              # POP A: the flags
    p.emit(0x9D, 0x7D); p.dsp_write_a()        # MOV X,SP; MOV A,X
    for address in touched:
        p.emit(0xE5, address & 0xFF, address >> 8)   # MOV A,!a
        p.dsp_write_a()
    p.emit(0xCD, 0xEF, 0xBD)                   # MOV X,#$EF; MOV SP,X


# The arithmetic whose flags have the most rules: more cases.
HARD = {0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0x7A, 0x9A, 0x5A,
        0x9E, 0xCF, 0xDF, 0xBE, 0x3A, 0x1A, 0x0E, 0x4E}


def opcode_programs(rng, cases):
    """Programs that run every opcode but SLEEP and STOP, `cases` times
    each, and eight times as often the arithmetic in HARD."""
    ops = [op for op in range(256) if op not in (0xEF, 0xFF)]
    programs = []
    p = Program()
    for op in ops:
        for _ in range(cases * (8 if op in HARD else 1)):
            if p.here() > DATA - 0x400:
                programs.append(p.finish())
                p = Program()
            one_case(p, op, rng)
    programs.append(p.finish())
    return programs


def random_start(p, rng):
    """The I/O bytes of the image random, as a file's are: timers running
    from the load with their targets and counters, the ports, $F8/$F9, and
    the RAM under the ROM. Returns CONTROL as loaded."""
    control = rng.randrange(8)
    p.ram[0xF1] = control | rng.choice([0, 0x80])
    for reg in range(0xF2, 0x100):
        if reg != 0xF3:
            p.ram[reg] = rng.randrange(256)
    p.ram[0xFFC0:0x10000] = bytes(rng.randrange(256) for _ in range(64))
    return control


def timer_program(rng):
    """Drives the timers: targets, CONTROL, delays and counter reads, each
    read written to a DSP register, so that its value and clock are seen."""
    p = Program()
    readers = [
        lambda t: p.emit(0xE4, 0xFD + t),                 # MOV A,d
        lambda t: p.emit(0xE5, 0xFD + t, 0x00),           # MOV A,!a
        lambda t: p.emit(0xF8, 0xFD + t, 0x7D),           # MOV X,d; MOV A,X
        lambda t: p.emit(0xEB, 0xFD + t, 0xDD),           # MOV Y,d; MOV A,Y
        lambda t: p.emit(0xBA, 0xFD + t),                 # MOVW YA,d (two counters when t < 2)
        lambda t: p.emit(0xAB, 0xFD + t, 0xE8, 0),        # INC d: reads and clears; MOV A,#0
        lambda t: p.emit(0xC4, 0xFD + t, 0xE8, 1),        # MOV d,A: its dummy read clears
        lambda t: p.emit(0xCD, 0xFD + t, 0xE6),           # MOV X,#; MOV A,(X)
        lambda t: p.emit(0x3E, 0xFD + t, 0xE8, 2),        # CMP X,d
        lambda t: p.emit(0xE5, 0xFD + t, 0x00, 0x64, 0xFD + t),  # two reads in a row
        lambda t: p.emit(0x0E, 0xFD + t, 0x00, 0x0D, 0xAE),      # TSET1 !a: reads twice; the flags
    ]
    control = random_start(p, rng) if rng.randrange(2) else 0
    for _ in range(400):
        choice = rng.randrange(10)
        t = rng.randrange(3)
        if choice == 0:
            p.emit(0x8F, rng.choice([0, 1, 2, 3, rng.randrange(256)]), 0xFA + t)   # a target
        elif choice == 1:
            control = rng.randrange(8) | rng.choice([0, 0x30])
            p.emit(0x8F, control, 0xF1)                                         # CONTROL
        elif choice in (2, 3):
            n = rng.randrange(1, 256)
            p.emit(0x8D, n, 0xFE, 0xFE)                                         # DBNZ Y delay
        elif choice == 4 and control & (1 << t):
            # Wait for the counter, as programs do, in the three forms whose
            # waiting the emulator skips.
            wait = rng.randrange(3)
            if wait == 0:
                p.emit(0xE4, 0xFD + t, 0xF0, 0xFC)                              # MOV A,d; BEQ
            elif wait == 1:
                p.emit(0xEC, 0xFD + t, 0x00, 0xF0, 0xFB, 0xDD)                  # MOV Y,!a; BEQ; MOV A,Y
            else:
                p.emit(0x13, 0xFD + t, 0xFD, 0xE8, 7)                           # BBC d.0 to itself
            p.dsp_write_a()
        else:
            rng.choice(readers)(t)
            p.dsp_write_a()
    return p.finish()


# The registers whose writes would silence the listening voices, or let the
# echo overwrite the program: the main volumes, KOFF, FLG, DIR, ESA, EDL.
SILENCING = {0x0C, 0x1C, 0x5C, 0x6C, 0x5D, 0x6D, 0x7D}


def pointer_program(rng):
    """Reads through pointers whose bytes are I/O registers ([d]+Y and [d+X]
    with the pointer at $F0-$FF: the counters, the ports, DSPADDR), and data
    read at such a pointer, with the timers running."""
    p = Program()
    random_start(p, rng)
    p.emit(0x8F, 0x07, 0xF1)                                                    # the timers on
    for _ in range(200):
        d = rng.randrange(0xF0, 0x100)
        y = rng.randrange(256)
        if rng.randrange(2):
            p.emit(0x8D, y, 0xF7, d)                                            # MOV Y,#; MOV A,[d]+Y
        else:
            p.emit(0xCD, y, 0xE7, (d - y) & 0xFF)                               # MOV X,#; MOV A,[d+X]
        p.dsp_write_a()
        p.emit(0x8D, rng.randrange(1, 64), 0xFE, 0xFE)                          # a delay
    return p.finish()


def io_program(rng):
    """The DSP's register file, DSPADDR above $7F, ENDX, the ports and their
    clears, $F8/$F9, the ROM mapped and unmapped over random RAM, and the
    echo buffer that players fill before they play, read at its edges.
    Returns the RAM and the DSP registers."""
    p = Program()
    random_start(p, rng)
    # The buffer clear of the code and of the listening voices' sample, the
    # DSP writing it as it plays.
    echo_delay = rng.randrange(16)
    echo_start = rng.randrange(0x84, 0x101 - echo_delay * 8)
    dsp = {0x6C: rng.choice([0x00, 0x1F]), 0x6D: echo_start, 0x7D: echo_delay | rng.choice([0, 0xF0])}
    edges = [echo_start * 256 + k for k in (0, 1, echo_delay * 2048 - 1, echo_delay * 2048, echo_delay * 2048 + 1)]
    edges = [a for a in edges if 0x2000 + 0x800 <= a < 0x10000 and not 0xF0 <= a < 0x100]
    p.emit(0xE5, rng.randrange(0xC0, 0x100), 0xFF)                             # the ROM as loaded, or the RAM
    p.dsp_write_a()
    for _ in range(300):
        choice = rng.randrange(8)
        if choice == 7:
            if edges:
                address = rng.choice(edges)
                p.emit(0xE5, address & 0xFF, address >> 8)                     # an echo buffer edge
                p.dsp_write_a()
            continue
        reg = rng.randrange(256)
        if choice == 0:
            if (reg & 0x7F) in SILENCING or (reg & 0x0F) in (4, 5, 6, 7):
                reg = reg & 0xF0 | 0x0A                                         # storage, not the listening
            p.emit(0x8F, reg, 0xF2, 0x8F, rng.randrange(256), 0xF3)             # a DSP write
        elif choice == 1:
            p.emit(0x8F, reg, 0xF2, 0xE4, 0xF3)                                 # read one back
            p.dsp_write_a()
        elif choice == 2:
            p.emit(0xE4, 0xF4 + rng.randrange(6))                               # a port, $F8, $F9
            p.dsp_write_a()
        elif choice == 3:
            p.emit(0x8F, rng.choice([0x00, 0x10, 0x20, 0x30, 0x80]), 0xF1)       # clears, the ROM
        elif choice == 4:
            p.emit(0xE5, rng.randrange(0xFFC0, 0x10000) & 0xFF, 0xFF)            # under the ROM
            p.dsp_write_a()
        elif choice == 5:
            p.emit(0x8F, rng.randrange(256), 0xF8 + rng.randrange(2))
        else:
            p.emit(0xE4, 0xF2)                                                  # DSPADDR
            p.dsp_write_a()
    p.emit(0x8F, 0x00, 0xF1)
    return p.finish(), dsp


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    oracle, shared = sys.argv[1:3]
    ruvel = sys.argv[3] if len(sys.argv) == 4 else None
    music = os.path.join(shared, 'spc-music')
    reference = os.path.join(shared, 'spc700.md')
    if not (os.access(oracle, os.X_OK) and os.path.isdir(music) and os.path.isfile(reference)):
        print(f'skipped: {oracle}, {music} or {reference} is not there')
        return 77
    with open(reference, encoding='utf-8') as f:
        read_opcode_table(f.read())

    files = sorted(os.path.join(music, f) for f in os.listdir(music) if f.endswith('.spc'))
    failures = subprocess.run([oracle, str(SECONDS_OF_MUSIC), *files], capture_output=True, text=True).stderr

    rng = random.Random(1126)
    programs = [(f'opcodes-{i}', spc_file(ram)) for i, ram in enumerate(opcode_programs(rng, 12))]
    programs += [(f'timers-{i}', spc_file(timer_program(rng))) for i in range(6)]
    programs += [(f'io-{i}', spc_file(ram, dsp=dsp)) for i, (ram, dsp) in enumerate(io_program(rng) for _ in range(6))]
    programs += [(f'pointers-{i}', spc_file(pointer_program(rng))) for i in range(6)]
    programs += dsp_programs.programs(random.Random(32000))
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for name, data in programs:
            paths.append(os.path.join(work, name + '.spc'))
            with open(paths[-1], 'wb') as f:
                f.write(data)
        failures += subprocess.run([oracle, str(SECONDS_OF_PROGRAM), *paths], capture_output=True,
                                   text=True).stderr.replace(work + os.sep, '')
        if ruvel:
            # The file's tag holds no song length: 180 s, then the fade.
            song, wav = os.path.join(music, 'Twinkle.spc'), os.path.join(work, 'Twinkle.wav')
            made = subprocess.run([ruvel, '--wav', song, wav], capture_output=True, text=True)
            failures += made.stderr + subprocess.run([oracle, '--wav', '180', wav, song], capture_output=True,
                                                     text=True).stderr.replace(work + os.sep, '')
    print(failures, end='')
    differ = failures.count('\n')
    print(f'{len(files)} files and {len(programs)} programs compared: {differ} differ')
    return 1 if differ else 0


if __name__ == '__main__':
    sys.exit(main())
