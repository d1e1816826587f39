/* A library with one exported function, for the loader tests. */
int sample_answer(void) {
    return 42;
}
