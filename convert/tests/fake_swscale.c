/* A stand-in for the scaler library with the names the converter binds, for the loader tests.
   FAKE_MAJOR sets the major version it reports; FAKE_WITHOUT_SWS_SCALE leaves one name out. */
#ifndef FAKE_MAJOR
#define FAKE_MAJOR 6
#endif

unsigned swscale_version(void) {
    return (FAKE_MAJOR << 16) | (7 << 8) | 100;
}

void sws_freeContext(void* context) {
    (void)context;
}

void* sws_getContext(void) {
    return 0;
}

void* sws_getCachedContext(void) {
    return 0;
}

#ifndef FAKE_WITHOUT_SWS_SCALE
int sws_scale(void) {
    return 0;
}
#endif
