// Nothing here: the library exists to carry an embedded resource.
int vcl_test_reslib_anchor = 0;
