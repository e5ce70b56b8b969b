#ifndef RUVEL_SAME_TEXT_H
#define RUVEL_SAME_TEXT_H

// True when the NUL-terminated `a` and `b` hold the same bytes: the tool's
// own comparison of its arguments, so that it links no function of the C
// library for it (each one linked costs every run its look-up at the start).
inline bool same_text(const char* a, const char* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

#endif
