// A module of the tests' own, loaded by OptionalModuleTest.
extern "C" __attribute__((visibility("default"))) int korvel_test_module_answer() { return 42; }
