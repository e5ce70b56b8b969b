#ifndef RUVEL_WAV_H
#define RUVEL_WAV_H

// ruvel --wav FILE OUT.wav: writes FILE's music as players play it by its
// tag's times (the song, then the fade, linearly to silence; 180 s and a
// 10000 ms fade where the tag holds no song length), as a 16-bit stereo
// 32 kHz WAV file of the DSP's own output, into OUT.wav, which must not
// exist yet. A progress line on a terminal. Returns the exit status: 0 when
// the whole file was written.
int write_wav(int count, char* names[]);

#endif
