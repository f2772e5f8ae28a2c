// A shared library that loads but exports no converter routine.
extern "C" __attribute__((visibility("default"))) int raw_converter_version() { return 1; }
