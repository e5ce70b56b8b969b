#ifndef RUVEL_HELP_H
#define RUVEL_HELP_H

// What `ruvel --help` (or `-h`) and `ruvel --version` print. Each returns
// false when its text could not be written whole.
bool print_help();
bool print_version();

#endif
