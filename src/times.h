#ifndef RUVEL_TIMES_H
#define RUVEL_TIMES_H

// ruvel --times FILE...: prints, for each file in the order named, the list
// line that sets the times its ID666 tag holds now, named as --guess names
// them, so that the list --list reads back changes nothing:
//   258 18300 01 forest.spc
//   # 03 Sound Effects.spc: song not set
// A file whose tag holds no song length, or no fade, gets that comment and
// no line. Writes no file. Returns the exit status: 0 when every file was
// read and every line written.
int print_times(int count, char* names[]);

#endif
