/* Position record of the coordinate conversions. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Frame codes */
#define SPOS_FK4 1
#define SPOS_GAL 2
#define SPOS_SGAL 3
#define SPOS_ECL 4
#define SPOS_FK5 5

struct spos {
    double u[3];    /* unit vector, in the frame and equinox of the record */
    double ud[3];   /* rate of u, radians per year */
    double epoch;   /* Julian year */
    double equinox; /* Julian year, FK4 too */
    char frame;     /* SPOS_FK4 .. SPOS_FK5; other values are invalid */
    char precision; /* carried, not read */
};

#ifdef __cplusplus
}
#endif
