#ifndef RUVEL_GUESS_H
#define RUVEL_GUESS_H

// ruvel --guess FILE...: runs each file's sound program for up to 600 s of
// its own time, finds in its key-ons where the music starts over (or where
// it ends), and prints, in the order named, a comment line and, where a
// length was found, a line that --list takes:
//   # 01 Overture.spc: intro 3.03 s, loop 38.69 s: song 81 s, the intro and the loop twice
//   81 10000 01 Overture.spc
// Writes no file. Several files run at once, one a processor. Returns the
// exit status: 0 when every file was read and every line written.
int guess_lengths(int count, char* paths[]);

#endif
