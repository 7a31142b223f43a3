// A tiny library that the loading tests load, copied under other names.
#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT int vesk_probe_answer() { return 42; }
