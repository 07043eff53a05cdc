// Compiles the precompiled header the test executables share (see CMakeLists.txt).
