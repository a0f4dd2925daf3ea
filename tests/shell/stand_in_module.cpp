// Stand-ins for the window module, each a shared object that the program can open in place of the
// real one (tests/CMakeLists.txt builds one per kind):
//   STAND_IN_NO_ENTRY      loads, but lacks the entry point;
//   STAND_IN_OTHER_BUILD   has the entry point and answers as a module of another build does;
//   STAND_IN_HOLDS_LOAD    never finishes loading: its constructor says so on stdout and waits.
#include <unistd.h>

#include <cstdio>

#if defined(STAND_IN_OTHER_BUILD)

extern "C" __attribute__((visibility("default"))) const void* sembrani_desktop_window(const char*) {
  return nullptr;
}

#elif defined(STAND_IN_HOLDS_LOAD)

__attribute__((constructor)) static void hold_the_load() {
  std::puts("MODULE LOADING");
  std::fflush(stdout);
  for (;;) ::pause();
}

#else

extern "C" __attribute__((visibility("default"))) int sembrani_stand_in() {
  return 0;
}

#endif
