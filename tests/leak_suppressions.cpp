// Linked into the test programs that run without the application's test main, which keep the
// leak report on. glibc keeps the search paths of the locales it loads, from LOCPATH, for the
// life of the process: the locale tests would otherwise report them as leaks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}
