/* A frame-hook plug-in for the tests: it draws a square of one grey level into the first plane.
 * Words: "-v LEVEL" (255), "-x X" and "-y Y" (0, 0): where the 16 x 16 square goes; "-fail":
 * Configure refuses. Built without Configure when TW_NO_CONFIGURE is defined. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    uint8_t* data[4];
    int linesize[4];
} Picture;

typedef struct {
    int level, x, y;
} Mark;

static int configured;
static int processed;

/* Several conversions may run the plug-in at once. */
int ConfigureCount(void) {
    return __atomic_load_n(&configured, __ATOMIC_SEQ_CST);
}

int ProcessCount(void) {
    return __atomic_load_n(&processed, __ATOMIC_SEQ_CST);
}

#ifndef TW_NO_CONFIGURE
int Configure(void** ctx, int argc, char* argv[]) {
    Mark* mark = calloc(1, sizeof(Mark));
    if (!mark)
        return 1;
    mark->level = 255;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "-fail")) {
            free(mark);
            return 1;
        }
        if (i + 1 < argc && !strcmp(argv[i], "-v"))
            mark->level = atoi(argv[++i]);
        else if (i + 1 < argc && !strcmp(argv[i], "-x"))
            mark->x = atoi(argv[++i]);
        else if (i + 1 < argc && !strcmp(argv[i], "-y"))
            mark->y = atoi(argv[++i]);
    }
    *ctx = mark;
    __atomic_add_fetch(&configured, 1, __ATOMIC_SEQ_CST);
    return 0;
}
#endif

void Process(void* ctx, Picture* picture, int pix_fmt, int width, int height, int64_t pts) {
    (void)pix_fmt;
    (void)pts;
    const Mark none = {255, 0, 0};
    const Mark* mark = ctx ? (const Mark*)ctx : &none;
    __atomic_add_fetch(&processed, 1, __ATOMIC_SEQ_CST);
    for (int y = mark->y; y < mark->y + 16 && y < height; ++y)
        if (mark->x < width)
            memset(picture->data[0] + y * picture->linesize[0] + mark->x, mark->level,
                   (size_t)(width - mark->x < 16 ? width - mark->x : 16));
}

void Release(void* ctx) {
    free(ctx);
}
