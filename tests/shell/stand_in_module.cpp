// Stand-ins for the window module, each a shared object that the program can open in place of the
// real one (tests/CMakeLists.txt builds one per kind):
//   STAND_IN_NO_ENTRY         loads, but lacks the entry point;
//   STAND_IN_OTHER_BUILD      has the entry point and answers as a module of another build does;
//   STAND_IN_SLOW_DEPENDENCY  needs a library (STAND_IN_DEPENDENCY, found beside the module) that
//                             a test replaces by a FIFO, so that loading waits where the real
//                             module spends its time: opening and relocating its libraries.

#if defined(STAND_IN_OTHER_BUILD)

extern "C" __attribute__((visibility("default"))) const void* sembrani_desktop_window(const char*) {
  return nullptr;
}

#elif defined(STAND_IN_DEPENDENCY)

extern "C" __attribute__((visibility("default"))) int sembrani_stand_in_dependency() {
  return 1;
}

#elif defined(STAND_IN_SLOW_DEPENDENCY)

extern "C" int sembrani_stand_in_dependency();

extern "C" __attribute__((visibility("default"))) int sembrani_stand_in() {
  return sembrani_stand_in_dependency();
}

#else

extern "C" __attribute__((visibility("default"))) int sembrani_stand_in() {
  return 0;
}

#endif
