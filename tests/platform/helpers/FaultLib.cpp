// A tiny shared object for the dynamic-library and fault-guard tests.
extern "C" __attribute__((visibility("default"))) int faultlib_answer()
{
    return 42;
}

extern "C" __attribute__((visibility("default"))) int faultlib_crash()
{
    volatile int* nowhere = nullptr;
    return *nowhere;
}
